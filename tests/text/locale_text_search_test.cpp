/*
 * Checks text search against ICU collation, with the collationOnly mode of LocaleTextSearch as the
 * reference its quicker modes must agree with. Texts and queries are drawn from fixed tables by
 * seeded generators, so a failing pair comes back on the next run. A second group examines
 * QueryFit, the length bound that can rule a query out for a text, and recomputes the limits
 * behind it from ICU's own data. The last tests pin single answers for case, accents, locale rules
 * and the white-space and character helpers.
 */
#include <gtest/gtest.h>
#include <unicode/coll.h>
#include <unicode/uniset.h>
#include <unicode/usetiter.h>

#include <random>
#include <string>
#include <thread>
#include <vector>

#include "core/text/query_fit.hpp"
#include "stowpad/text/unicode_text.hpp"

namespace stowpad::text {
namespace {

// Pieces that exercise what the ASCII shortcut must get right: characters that
// collate like ASCII (full-width, ligatures, æ, ß, math letters), ignorables, marks,
// joiners, controls, line breaks, and scripts whose characters are barriers.
const std::vector<std::string> kPieces = {
    "invoice", "INVOICE", "In", "voice", "Rechnung", "report", " ", "\t", "\r\n", "\n", "-", "/", "42",
    "ｉｎｖｏｉｃｅ", "ﬁ", "fi", "æ", "ae", "ß", "ss", "𝐢𝐧𝐯", "ⓘ", "ª",
    "\u00ad", "\u200b", "\u200d", "\u2060", "\x01", "\u0301", "e\u0301", "é", "ı", "İ",
    "会议", "報告", "заметка", "Фото", "λόγος", "ไทย", "เก", "हिंदी", "\u093e", "한국어", "😀", "👩\u200d💻", "·", "L·l",
};

// All of these are plain ASCII, so the difficulty lies in the text: "fi" meets the ligature, "ae"
// meets æ, "ss" meets ß, and "i" meets the dotless and dotted letters that Turkish pairs
// differently.
const std::vector<std::string> kQueries = {"invoice", "voice", "in", "fi", "ae", "ss", "e", "i", "42", "l", "L", " ",
                                           "o ice", "re"};

// Joins one to five pieces with nothing between them, so matches can also arise across a seam:
// "In" followed by "voice" contains the query "invoice", and a lone U+0301 attaches to whatever
// letter came before it.
std::string randomText(std::mt19937& random) {
  std::string text;
  const int pieces = 1 + static_cast<int>(random() % 5);
  for (int i = 0; i < pieces; ++i) text += kPieces[random() % kPieces.size()];
  return text;
}

// Searches of their own, and searches that share their locale's collation facts.
TEST(LocaleTextSearchTest, AsciiShortcutAgreesWithTheFullSearch) {
  // One generator runs through all locales, so adding a query or a locale shifts the texts drawn
  // after it.
  std::mt19937 random(12345);
  for (const char* locale : {"root", "en_US", "de", "tr", "da", "ca"}) {
    // Made once per locale and handed to all 14 queries, so later searches run on facts that
    // earlier ones have already used.
    const auto collation = std::make_shared<LocaleCollation>(locale);
    for (const auto& query : kQueries) {
      LocaleTextSearch fast(query, locale, LocaleTextSearch::Mode::fast);
      LocaleTextSearch shared(query, collation);
      // The reference is built from the locale name and not from the shared collation, so a wrong
      // shared fact cannot mislead both sides alike.
      LocaleTextSearch full(query, locale, LocaleTextSearch::Mode::collationOnly);
      for (int round = 0; round < 150; ++round) {
        const std::string text = randomText(random);
        const bool expected = full.contains(text);
        ASSERT_EQ(fast.contains(text), expected) << locale << " query [" << query << "] text [" << text << "]";
        ASSERT_EQ(shared.contains(text), expected) << locale << " query [" << query << "] text [" << text << "]";
      }
    }
  }
}

// The first searches of a locale on two threads at once: one works the shared facts
// out while the other waits for them, and both answer as the full search does.
TEST(LocaleCollationTest, SearchesOnTwoThreadsShareOneLocale) {
  for (const char* locale : {"root", "da"}) {
    // Must be new for each locale: a collation that had already served a search would leave the
    // two threads no first use to meet on.
    const auto collation = std::make_shared<LocaleCollation>(locale);
    // One list per thread, picked by the seed, so the threads need no lock. The seeds therefore
    // have to stay 0 and 1.
    std::vector<std::string> failures[2];
    const auto work = [&](int seed) {
      std::mt19937 random(static_cast<unsigned>(seed));
      for (const auto& query : kQueries) {
        LocaleTextSearch shared(query, collation);
        LocaleTextSearch full(query, locale, LocaleTextSearch::Mode::collationOnly);
        for (int round = 0; round < 20; ++round) {
          const std::string text = randomText(random);
          if (shared.contains(text) != full.contains(text)) failures[seed].push_back(query + " in " + text);
        }
      }
    };
    std::thread other(work, 1);
    work(0);
    // The lists may be read once the other thread has ended; the join also makes its writes
    // visible here.
    other.join();
    EXPECT_TRUE(failures[0].empty() && failures[1].empty()) << locale;
  }
}

// Texts that expand into many collation elements, and spellings that collate like
// them; pieces the query may hold that weigh nothing; contractions of several
// characters.
struct Spelling {
  const char* text;
  // Goes into the query in place of the text's form, and may be far longer: U+FDFA is one
  // character of three bytes, its spelling has 18 characters.
  const char* query;
};
const std::vector<Spelling> kSpellings = {
    {"\uFDFA", "\u0635\u0644\u0649 \u0627\u0644\u0644\u0647 \u0639\u0644\u064A\u0647 \u0648\u0633\u0644\u0645"},
    {"\uFDFD", "\u0628\u0633\u0645 \u0627\u0644\u0644\u0647 \u0627\u0644\u0631\u062D\u0645\u0646 "
                "\u0627\u0644\u0631\u062D\u064A\u0645"},
    {"\uFB03", "ffi"}, {"\u337F", "\u682A\u5F0F\u4F1A\u793E"}, {"\u3231", "(\u682A)"}, {"\u00DF", "ss"},
    {"\u00E9", "e\u0301"}, {"\u01C4", "D\u017D"}, {"\u2474", "(1)"}, {"\u33A1", "m2"}, {"\uAC00", "\u1100\u1161"},
    {"ch", "ch"}, {"dzs", "dzs"}, {"l\u00B7l", "l\u00B7l"}, {"\u1011\u1039\u1019\u1004\u103A\u1038",
                                                            "\u1011\u1039\u1019\u1004\u103A\u1038"},
    {"a", "A"}, {" ", " "}, {"\u4F1A", "\u4F1A"},
};
// These lengthen a query without making it harder to match, so a bound that counted plain bytes or
// characters would turn away queries that are really found.
const std::vector<std::string> kWeightless = {"\u00AD", "\u200B", "\u200D", "\u2060", "\x01", "\uFE0F", "\u3164"};

TEST(LocaleTextSearchTest, LengthBoundAgreesWithTheFullSearch) {
  std::mt19937 random(4242);
  int matched = 0;
  // Rounds in which QueryFit rules the query out by length; for these, the comparison with the
  // full search shows that no real match is lost.
  int beyondTheBound = 0;
  for (const char* locale : {"root", "ar", "ja", "hu", "my", "ca", "tr"}) {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::RuleBasedCollator> collator(
        dynamic_cast<icu::RuleBasedCollator*>(icu::Collator::createInstance(icu::Locale(locale), status)));
    ASSERT_TRUE(U_SUCCESS(status) && collator);
    // Secondary strength tells letters and accents apart but not case, the same distinctions the
    // search makes: "WORLD" is found in "hello world", "cafe" is not found in "CAFÉ".
    collator->setStrength(icu::Collator::SECONDARY);
    for (int round = 0; round < 300; ++round) {
      // A text of a few pieces, and a query spelling some run of them, padded with
      // weightless characters, repeated to reach past the bound now and then.
      std::vector<const Spelling*> pieces;
      const int count = 1 + static_cast<int>(random() % 4);
      for (int i = 0; i < count; ++i) pieces.push_back(&kSpellings[random() % kSpellings.size()]);
      std::string text;
      for (const Spelling* piece : pieces) text += piece->text;
      const std::size_t from = random() % pieces.size();
      // Picks a run of at least one piece that stays inside the text. With four pieces and from =
      // 1, to is 2, 3 or 4, giving a run of one to three pieces.
      const std::size_t to = from + 1 + random() % (pieces.size() - from);
      std::string query;
      // Gives 1 to 79 repeats. The product is zero in about a third of the rounds, which leaves a
      // single run that the text can hold; large values push the query past the bound.
      const int repeats = 1 + static_cast<int>(random() % 3) * static_cast<int>(random() % 40);
      for (int r = 0; r < repeats; ++r) {
        for (std::size_t i = from; i < to; ++i) {
          query += pieces[i]->query;
          if (random() % 2 == 0) query += kWeightless[random() % kWeightless.size()];
        }
      }
      LocaleTextSearch fast(query, locale, LocaleTextSearch::Mode::fast);
      LocaleTextSearch full(query, locale, LocaleTextSearch::Mode::collationOnly);
      const bool found = full.contains(text);
      ASSERT_EQ(fast.contains(text), found) << locale << " query [" << query << "] text [" << text << "]";
      matched += found ? 1 : 0;
      // The bound takes the text's length in UTF-8 bytes, not in characters.
      beyondTheBound += QueryFit(query, *collator).mayFit(text.size()) ? 0 : 1;
    }
  }
  // The mix reaches both sides of the bound.
  EXPECT_GT(matched, 100);
  // Without these two minimums the 2100 rounds could agree while hardly ever matching, or without
  // the bound once turning a query down.
  EXPECT_GT(beyondTheBound, 100);
}

TEST(QueryFitTest, CountsOnlyCharactersThatWeigh) {
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<icu::RuleBasedCollator> collator(
      dynamic_cast<icu::RuleBasedCollator*>(icu::Collator::createInstance(icu::Locale::getRoot(), status)));
  ASSERT_TRUE(U_SUCCESS(status) && collator);
  collator->setStrength(icu::Collator::SECONDARY);
  // Characters are counted, not collation elements: "e" with a separate accent gives 2, while
  // U+FDFA gives 1 although it expands into many elements. The literal before "ab" is split
  // because a and b are hex digits and would otherwise be read into the escape.
  const struct {
    std::string query;
    std::uint64_t weighted;
  } cases[] = {
      {"", 0},
      {"abc", 3},
      {"a\u00ADb\u200B", 2},
      {"\u00AD\u200B\u2060", 0},
      {"e\u0301", 2},
      {"\uFDFA", 1},
      {"\xFF\xFE" "ab" "\xE4", 2},  // bytes that are not UTF-8 weigh nothing
      {"\xF0\x9F\x98", 0},    // a cut-off character at the end
      {"\u4F1A\u8BAE", 2},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(QueryFit(c.query, *collator).weightedCharacters(), c.weighted) << "[" << c.query << "]";
  }
  // Each x weighs one. A text byte can yield at most kMaxElementsPerTextByte elements, and an
  // element can stand for at most kMaxContractionCharacters characters, so this query needs
  // exactly ten bytes: nine are refused, ten pass.
  const QueryFit ten(std::string(10 * QueryFit::kMaxContractionCharacters * QueryFit::kMaxElementsPerTextByte, 'x'),
                     *collator);
  EXPECT_FALSE(ten.mayFit(9));
  EXPECT_TRUE(ten.mayFit(10));
  EXPECT_TRUE(QueryFit("", *collator).mayFit(0));
}

// The two limits the bound rests on, recomputed from the installed collation data of
// every locale: no contraction joins more characters, no character or contraction
// expands into more weighted elements per byte, and a contraction that holds a
// weighted character weighs something.
TEST(QueryFitTest, LimitsHoldForEveryCollationLocale) {
  int32_t count = 0;
  // The array belongs to ICU and must not be freed.
  const icu::Locale* locales = icu::Collator::getAvailableLocales(count);
  ASSERT_GT(count, 0);
  // Index -1 stands for the root locale, checked ahead of the listed ones.
  for (int32_t index = -1; index < count; ++index) {
    const icu::Locale locale = index < 0 ? icu::Locale::getRoot() : locales[index];
    SCOPED_TRACE(locale.getName());
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::RuleBasedCollator> collator(
        dynamic_cast<icu::RuleBasedCollator*>(icu::Collator::createInstance(locale, status)));
    ASSERT_TRUE(U_SUCCESS(status) && collator);
    collator->setStrength(icu::Collator::SECONDARY);
    std::unique_ptr<icu::CollationElementIterator> elements(collator->createCollationElementIterator(icu::UnicodeString()));
    // Counts elements with a primary or secondary weight; those that differ in the tertiary weight
    // alone do not matter at this strength. It sets its own text first, so it does not depend on
    // where isWeighted left the shared iterator.
    const auto weightedElements = [&](const icu::UnicodeString& s) {
      UErrorCode st = U_ZERO_ERROR;
      elements->setText(s, st);
      std::uint64_t n = 0;
      for (int32_t o = elements->next(st); U_SUCCESS(st) && o != icu::CollationElementIterator::NULLORDER;
           o = elements->next(st)) {
        if (icu::CollationElementIterator::primaryOrder(o) != 0 || icu::CollationElementIterator::secondaryOrder(o) != 0) {
          ++n;
        }
      }
      return n;
    };
    icu::UnicodeSet contractions;
    icu::UnicodeSet expansions;
    // The final true also adds contractions that depend on a preceding character.
    ucol_getContractionsAndExpansions(collator->toUCollator(), contractions.toUSet(), expansions.toUSet(), true,
                                      &status);
    ASSERT_TRUE(U_SUCCESS(status));
    icu::UnicodeSetIterator contraction(contractions);
    while (contraction.next()) {
      if (!contraction.isString()) continue;
      const icu::UnicodeString& s = contraction.getString();
      ASSERT_LE(static_cast<std::uint64_t>(s.countChar32()), QueryFit::kMaxContractionCharacters);
      bool anyWeighted = false;
      // Steps by whole code points: a character outside the basic plane takes two units, and
      // stepping by one would visit it twice.
      for (int32_t i = 0; i < s.length(); i = s.moveIndex32(i, 1)) {
        anyWeighted = anyWeighted || QueryFit::isWeighted(*elements, s.char32At(i));
      }
      if (anyWeighted) {
        // QueryFit counts the weighted characters of a query, so a contraction that swallowed one
        // and weighed nothing would break the link between that count and the elements a text must
        // supply.
        ASSERT_GT(weightedElements(s), 0u);
      }
    }
    icu::UnicodeSetIterator expansion(expansions);
    while (expansion.next()) {
      const icu::UnicodeString s = expansion.isString() ? expansion.getString() : icu::UnicodeString(expansion.getCodepoint());
      std::string utf8;
      s.toUTF8String(utf8);
      // The allowance grows with the UTF-8 length, so a three-byte character may expand into three
      // times the limit.
      ASSERT_LE(weightedElements(s), QueryFit::kMaxElementsPerTextByte * utf8.size());
    }
  }
}

// Case is ignored, accents count, and composed and decomposed forms are equal. An empty query is
// found in a text, and Turkish keeps "I" apart from "i", so "ISTANBUL" misses "istanbul".
TEST(LocaleTextSearchTest, CaseAccentsAndEquivalence) {
  struct Case {
    const char* locale;
    const char* query;
    const char* text;
    bool found;
  } cases[] = {
      {"root", "WORLD", "hello world", true},
      {"root", "cafe", "CAFÉ", false},
      {"root", "café", "CAFE\u0301", true},
      {"root", "", "anything", true},
      {"root", "x", "", false},
      {"tr", "istanbul", "İstanbul", true},
      {"tr", "ISTANBUL", "istanbul", false},
      {"root", "会议", "周五会议纪要", true},
  };
  for (const auto& c : cases) {
    // No mode is named, so this runs whatever the constructor uses by default.
    LocaleTextSearch search(c.query, c.locale);
    EXPECT_EQ(search.contains(c.text), c.found) << c.locale << " [" << c.query << "] in [" << c.text << "]";
  }
}

TEST(UnicodeTextTest, TrimmingAndCharacters) {
  EXPECT_EQ(trimWhitespaceAndNewlines("\u3000\t a b \u0085\u00a0"), "a b");
  EXPECT_EQ(trimWhitespaceAndNewlines(" \u200b "), "\u200b");  // not white space
  EXPECT_TRUE(containsWhitespace("a\u00a0b"));
  EXPECT_FALSE(containsWhitespace("a\u200bb"));
  // Three characters as a reader sees them: a letter with its accent, two emoji tied by a joiner,
  // and a flag made of two code points.
  EXPECT_EQ(characterCount("e\u0301👩\u200d💻🇫🇷"), 3u);
  EXPECT_EQ(characterPrefix("e\u0301xyz", 2), "e\u0301x");
  // The text has 2 + 4 = 6 bytes. A limit of 5 would cut the emoji, so it is dropped whole.
  EXPECT_EQ(prefixFittingBytes("ab😀", 5), "ab");
}

}  // namespace
}  // namespace stowpad::text
