#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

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

const std::vector<std::string> kQueries = {"invoice", "voice", "in", "fi", "ae", "ss", "e", "i", "42", "l", "L", " ",
                                           "o ice", "re"};

TEST(LocaleTextSearchTest, AsciiShortcutAgreesWithTheFullSearch) {
  std::mt19937 random(12345);
  for (const char* locale : {"root", "en_US", "de", "tr", "da", "ca"}) {
    for (const auto& query : kQueries) {
      LocaleTextSearch fast(query, locale, LocaleTextSearch::Mode::fast);
      LocaleTextSearch full(query, locale, LocaleTextSearch::Mode::collationOnly);
      for (int round = 0; round < 150; ++round) {
        std::string text;
        const int pieces = 1 + static_cast<int>(random() % 5);
        for (int i = 0; i < pieces; ++i) text += kPieces[random() % kPieces.size()];
        ASSERT_EQ(fast.contains(text), full.contains(text)) << locale << " query [" << query << "] text [" << text << "]";
      }
    }
  }
}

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
    LocaleTextSearch search(c.query, c.locale);
    EXPECT_EQ(search.contains(c.text), c.found) << c.locale << " [" << c.query << "] in [" << c.text << "]";
  }
}

TEST(UnicodeTextTest, TrimmingAndCharacters) {
  EXPECT_EQ(trimWhitespaceAndNewlines("\u3000\t a b \u0085\u00a0"), "a b");
  EXPECT_EQ(trimWhitespaceAndNewlines(" \u200b "), "\u200b");  // not white space
  EXPECT_TRUE(containsWhitespace("a\u00a0b"));
  EXPECT_FALSE(containsWhitespace("a\u200bb"));
  EXPECT_EQ(characterCount("e\u0301👩\u200d💻🇫🇷"), 3u);
  EXPECT_EQ(characterPrefix("e\u0301xyz", 2), "e\u0301x");
  EXPECT_EQ(prefixFittingBytes("ab😀", 5), "ab");
}

}  // namespace
}  // namespace stowpad::text
