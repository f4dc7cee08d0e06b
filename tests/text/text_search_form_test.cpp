#include <gtest/gtest.h>
#include <unicode/coll.h>
#include <unicode/locid.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "stowpad/text/text_search_form.hpp"
#include "stowpad/text/unicode_text.hpp"

namespace stowpad::text {
namespace {

using Answer = TextSearchForm::Answer;

// Pieces that reach every rule of the string search's matching: letters of either
// case, ß and its spellings, Turkish and Greek letters, ligatures and letters that
// expand, precomposed and combining accents, marks after a space or at the start,
// contractions of several locales, ignorables and joiners, controls and line breaks,
// clusters of emoji and flags, scripts without spaces, prepended marks, and bytes
// that are no UTF-8.
const std::vector<std::string> kMixedPieces = {
    "invoice", "Invoice", "report", "Rechnung", "meeting notes", "a", "e", "i", "o", "s", " ", "  ", "\t", "\r\n",
    "\n", "-", "/", ".", "42", "3", "ß", "ss", "SS", "ẞ", "ı", "İ", "I", "i", "ğ", "Σ", "σ", "ς", "λόγος", "ά",
    "α\u0301", "ﬁ", "ﬀ", "fi", "æ", "ae", "Æ", "œ", "ŉ", "ǅ", "½", "Ⅻ", "ｉｎｖｏｉｃｅ", "𝐢𝐧𝐯",
    "é", "e\u0301", "E\u0301", "\u0301", "\u0308", "a\u0308", "ä", " \u0301", "\u0323\u0301", "ệ", "e\u0323\u0302",
    "ch", "CH", "Ch", "ll", "dz", "dzs", "ly", "ij", "aa", "å", "L·l", "l·l", "\u00ad", "\u200b", "\u200d", "\u2060",
    "\ufe0f", "\x01", "\x7f", "会议", "報告", "漢字", "ｶﾀｶﾅ", "カタカナ", "ー", "ゝ", "한국어", "\u1100\u1161",
    "заметка", "Фото", "й", "и\u0306", "ไทย", "เก", "กำ", "हिंदी", "\u093e", "क्षि", "\u0600", "\u0628\u0633\u0645", "\uFDFA",
    "😀", "👩\u200d💻", "🇩🇪", "🇫🇷🇮", "#\ufe0f\u20e3", "\xff", "\xc3", "\xe2\x82", "café", "résumé", "naïve",
};

std::string mixedText(std::mt19937& random, int most) {
  std::string text;
  const int pieces = 1 + static_cast<int>(random() % static_cast<unsigned>(most));
  for (int i = 0; i < pieces; ++i) {
    text += kMixedPieces[random() % kMixedPieces.size()];
    if (random() % 3 == 0) text += ' ';
  }
  return text;
}

// A query cut from one of the texts (at any byte, so sometimes inside a
// character), a piece, or a few pieces; with ASCII letters of either case.
std::string mixedQuery(std::mt19937& random, const std::vector<std::string>& texts) {
  std::string query;
  switch (random() % 3) {
    case 0: {
      const std::string& text = texts[random() % texts.size()];
      if (text.empty()) break;
      const std::size_t from = random() % text.size();
      query = text.substr(from, 1 + random() % std::min<std::size_t>(12, text.size() - from));
      break;
    }
    case 1: query = kMixedPieces[random() % kMixedPieces.size()]; break;
    default: query = mixedText(random, 3); break;
  }
  for (char& c : query) {
    if (c >= 'a' && c <= 'z' && random() % 2 == 0) c = static_cast<char>(c - 32);
  }
  return query;
}

struct FormTally {
  int queriesLeft = 0;  // queries left to the full search as a whole (ignorables alone)
  int asked = 0;        // texts left to it for the other queries
  int answered = 0;
  int found = 0;
};

// Every answer the form gives for `queries` against the full collation search.
void expectFormAgreement(const std::string& locale, const std::vector<std::string>& texts,
                     const std::vector<std::string>& queries, FormTally& tally) {
  const TextSearchForm form(locale, texts.size(), [&](std::size_t i, std::string& out) { out += texts[i]; });
  std::vector<Answer> answers;
  for (const std::string& query : queries) {
    form.find(query, answers);
    ASSERT_EQ(answers.size(), texts.size());
    LocaleTextSearch full(query, locale, LocaleTextSearch::Mode::collationOnly);
    if (std::all_of(answers.begin(), answers.end(), [](Answer a) { return a == Answer::ask; })) {
      ++tally.queriesLeft;
      continue;
    }
    for (std::size_t i = 0; i < texts.size(); ++i) {
      if (answers[i] == Answer::ask) {
        ++tally.asked;
        continue;
      }
      ++tally.answered;
      const bool expected = full.contains(texts[i]);
      tally.found += expected ? 1 : 0;
      ASSERT_EQ(answers[i] == Answer::yes, expected)
          << locale << " query [" << query << "] text [" << texts[i] << "]";
    }
  }
}

void checkFormInLocale(const std::string& locale, unsigned seed, int textCount, int queryCount, FormTally& tally) {
  std::mt19937 random(seed);
  std::vector<std::string> texts;
  for (int i = 0; i < textCount; ++i) texts.push_back(mixedText(random, 8));
  texts.emplace_back();  // an empty text contains nothing
  std::vector<std::string> queries;
  for (int i = 0; i < queryCount; ++i) queries.push_back(mixedQuery(random, texts));
  expectFormAgreement(locale, texts, queries, tally);
}

TEST(TextSearchFormTest, AgreesWithTheFullSearchOverMixedScripts) {
  FormTally tally;
  for (const char* locale : {"root", "en_US", "de", "tr", "az", "el", "da", "cs", "sk", "hu", "lt", "es", "vi", "ja",
                             "zh", "ko", "th", "hi", "ar", "my", "ln", "fi"}) {
    checkFormInLocale(locale, 7, 150, 40, tally);
    if (HasFatalFailure()) return;
  }
  // The form answers nearly everything itself, and the mix finds matches.
  EXPECT_LT(tally.asked * 20, tally.answered);
  EXPECT_LT(tally.queriesLeft * 5, 22 * 40);
  EXPECT_GT(tally.found * 50, tally.answered);
}

TEST(TextSearchFormTest, AgreesWithTheFullSearchInEveryCollationLocale) {
  int32_t count = 0;
  const icu::Locale* locales = icu::Collator::getAvailableLocales(count);
  ASSERT_GT(count, 50);
  FormTally tally;
  for (int32_t i = 0; i < count; ++i) {
    checkFormInLocale(locales[i].getName(), 100 + static_cast<unsigned>(i), 40, 8, tally);
    if (HasFatalFailure()) return;
  }
  EXPECT_LT(tally.asked * 20, tally.answered);
}

// Cases written out: what each shows is named beside it.
TEST(TextSearchFormTest, AnswersLikeTheStringSearch) {
  struct Case {
    const char* locale;
    const char* text;
    const char* query;
    bool found;
  };
  const std::vector<Case> cases = {
      {"root", "Invoice for March", "INVOICE", true},  // case is ignored
      {"root", "café", "cafe", false},                   // accents count
      {"root", "café", "caf", true},                     // a match may end before an accented letter
      {"root", "cafe\u0301", "café", true},              // canonically equivalent forms match
      {"root", "résumé", "RÉSUMÉ", true},
      {"root", "a\u0308", "a", false},                   // a match may not end inside a character
      {"root", "straße", "STRASSE", false},              // ß and ss differ at secondary strength
      {"root", "ﬁle", "file", true},                    // a ligature differs from its letters in the third level only
      {"tr", "DİKKAT", "dikkat", true},                  // Turkish dotted capital I
      {"tr", "KIRMIZI", "kirmizi", false},               // and dotless I
      {"cs", "chata", "c", false},                       // ch is one letter in Czech
      {"root", "chata", "c", true},
      {"root", "会议 notes", "议", true},
      {"root", "👩\u200d💻", "👩", true},                // but may end inside an emoji sequence before a new character
      {"root", "", "a", false},
  };
  for (const Case& c : cases) {
    const TextSearchForm form(c.locale, 1, [&](std::size_t, std::string& out) { out += c.text; });
    std::vector<Answer> answers;
    form.find(c.query, answers);
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_EQ(answers[0], c.found ? Answer::yes : Answer::no) << c.locale << " [" << c.query << "] in [" << c.text << "]";
    LocaleTextSearch full(c.query, c.locale, LocaleTextSearch::Mode::collationOnly);
    EXPECT_EQ(full.contains(c.text), c.found) << c.locale << " [" << c.query << "] in [" << c.text << "]";
  }
}

// A query that weighs nothing is left to the full search, whose answer for it is
// a case of its own; so is a locale without a collator of its own (it falls back).
TEST(TextSearchFormTest, LeavesQueriesOfIgnorablesToTheFullSearch) {
  const std::vector<std::string> texts = {"invoice", "\u200b"};
  const TextSearchForm form("root", texts.size(), [&](std::size_t i, std::string& out) { out += texts[i]; });
  std::vector<Answer> answers;
  form.find("\u200b", answers);
  EXPECT_EQ(answers, (std::vector<Answer>{Answer::ask, Answer::ask}));
  form.find("zzz-nothing", answers);
  EXPECT_EQ(answers, (std::vector<Answer>{Answer::no, Answer::no}));
}

// A query longer than any text can hold is answered no by its length alone, in the
// kept form and in one pass, and a long one that a long text holds is still found.
TEST(TextSearchFormTest, AnswersLongQueriesByTheirLength) {
  const std::string longText(100000, 'a');
  const std::vector<std::string> texts = {"a short text", longText};
  const auto textAt = [&](std::size_t i, std::string& out) { out += texts[i]; };
  const TextSearchForm form("root", texts.size(), textAt);
  std::vector<Answer> answers;
  const std::string tooLong(49 * longText.size() + 1, 'a');
  form.find(tooLong, answers);
  EXPECT_EQ(answers, (std::vector<Answer>{Answer::no, Answer::no}));
  TextSearchForm::findOnce("root", tooLong, texts.size(), textAt, answers);
  EXPECT_EQ(answers, (std::vector<Answer>{Answer::no, Answer::no}));
  const std::string fits(longText.size(), 'A');
  form.find(fits, answers);
  EXPECT_EQ(answers, (std::vector<Answer>{Answer::no, Answer::yes}));
  TextSearchForm::findOnce("root", fits, texts.size(), textAt, answers);
  EXPECT_EQ(answers, (std::vector<Answer>{Answer::no, Answer::yes}));
}

// The form costs at most the texts' size once more, for texts like a library's:
// names of a few words and some longer notes, in several scripts. (Each text costs
// about two bytes of bookkeeping; an accented Latin letter or a Cyrillic one a code
// of a byte or two, a Chinese one two codes of a byte.)
TEST(TextSearchFormTest, CostsAtMostTheTextsSize) {
  std::mt19937 random(99);
  const std::vector<std::string> words = {"meeting", "notes", "draft", "invoice", "café", "résumé", "travel",
                                          "plan",    "会议",  "报告",  "заметка", "фото", "Rechnung", "Reise"};
  const auto phrase = [&](unsigned least, unsigned most) {
    std::string text;
    for (unsigned w = 0, n = least + random() % (most - least + 1); w < n; ++w) text += (w > 0 ? " " : "") + words[random() % words.size()];
    return text;
  };
  std::vector<std::string> texts;
  std::size_t bytes = 0;
  for (int i = 0; i < 2000; ++i) {
    std::string text = phrase(2, 6) + (random() % 4 == 0 ? phrase(5, 40) : "");
    bytes += text.size();
    texts.push_back(std::move(text));
  }
  const TextSearchForm form("root", texts.size(), [&](std::size_t i, std::string& out) { out += texts[i]; });
  EXPECT_LE(form.memoryBytes(), bytes);
}

}  // namespace
}  // namespace stowpad::text
