/*
 * Checks which captures a display filter lets through and how a filter travels to JSON and back.
 * The matching test starts from the default filter, changes one setting at a time and runs the
 * results against a few captures in a table. A capture has to satisfy the two flags and the
 * category set together. The JSON test fixes the exact written form, then feeds the reader
 * tolerable and broken input.
 */
#include "stowpad/model/capture_display_filter.hpp"

#include <gtest/gtest.h>

#include "stowpad/platform/error.hpp"

namespace stowpad {
namespace {

// Leaves the capture's own category absent, so its display category is worked out from kind and
// text. The favorite flag is no constructor argument and has to be set afterwards.
Capture capture(std::string kind, std::optional<std::string> text, std::optional<CaptureSource> source,
                std::optional<bool> favorite) {
  Capture c("name", std::move(kind), "f", std::move(text), Timestamp{}, std::nullopt, std::nullopt, source,
            std::nullopt, std::nullopt);
  c.favorite = favorite;
  return c;
}

TEST(CaptureDisplayFilterTest, MatchesByFlagsAndDisplayCategory) {
  CaptureDisplayFilter all;
  CaptureDisplayFilter manual;
  manual.manualOnly = true;
  CaptureDisplayFilter favorites;
  favorites.favoritesOnly = true;
  CaptureDisplayFilter noFiles;
  noFiles.categories.erase(CaptureCategory::file);
  CaptureDisplayFilter noLinks;
  noLinks.categories.erase(CaptureCategory::link);
  CaptureDisplayFilter none;
  // An empty set lets nothing through; it does not mean that categories are ignored.
  none.categories.clear();

  // "pdf" names no category, so this capture counts as a file.
  const Capture plain = capture("pdf", std::nullopt, std::nullopt, std::nullopt);
  const Capture manualFavorite = capture("image", std::nullopt, CaptureSource::manual, true);
  const Capture automatic = capture("image", std::nullopt, CaptureSource::automatic, false);
  // Its kind is text, but the web address makes it count as a link, so it passes without the file
  // category and fails without the link one.
  const Capture link = capture("text", std::string("http://example.com"), CaptureSource::manual, std::nullopt);

  struct Case {
    const char* what;
    // The table holds references, so the filters and captures must be locals that outlive it.
    const CaptureDisplayFilter& filter;
    const Capture& capture;
    bool expected;
  };
  const Case cases[] = {
      {"default, no source or favorite", all, plain, true},
      {"manualOnly, source absent", manual, plain, false},
      {"manualOnly, automatic", manual, automatic, false},
      {"manualOnly, manual", manual, manualFavorite, true},
      {"favoritesOnly, favorite false", favorites, automatic, false},
      {"favoritesOnly, favorite absent", favorites, plain, false},
      {"favoritesOnly, favorite", favorites, manualFavorite, true},
      {"no file category, unknown kind", noFiles, plain, false},
      {"no file category, link", noFiles, link, true},
      {"no link category, link text", noLinks, link, false},
      {"empty categories", none, manualFavorite, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(c.filter.matches(c.capture), c.expected);
  }
  // Only a filter that differs from the default is active, and leaving out a single category is
  // enough.
  EXPECT_FALSE(all.isActive());
  EXPECT_TRUE(manual.isActive());
  EXPECT_TRUE(favorites.isActive());
  EXPECT_TRUE(noFiles.isActive());
  EXPECT_TRUE(none.isActive());
}

TEST(CaptureDisplayFilterTest, JsonRoundTripsAndReadsStrictly) {
  CaptureDisplayFilter filter;
  filter.manualOnly = true;
  filter.categories = {CaptureCategory::link, CaptureCategory::audio};
  // Comparing the whole text pins the order of the keys and of the categories, not only their
  // values.
  EXPECT_EQ(encodeCaptureDisplayFilter(filter),
            R"({"manualOnly":true,"favoritesOnly":false,"categories":["link","audio"]})");
  EXPECT_EQ(decodeCaptureDisplayFilter(encodeCaptureDisplayFilter(filter)), filter);
  EXPECT_EQ(decodeCaptureDisplayFilter(encodeCaptureDisplayFilter(CaptureDisplayFilter())), CaptureDisplayFilter());

  // The keys may come in another order, the unknown "extra" is skipped, and the repeated "text"
  // collapses into one set entry.
  const CaptureDisplayFilter merged = decodeCaptureDisplayFilter(
      R"({"categories":["text","text"],"extra":[1,{}],"favoritesOnly":true,"manualOnly":false})");
  EXPECT_EQ(merged.categories, std::set<CaptureCategory>{CaptureCategory::text});
  EXPECT_TRUE(merged.favoritesOnly);

  // The first three leave out one required key each. In the others, a number does not pass for a
  // boolean, one unknown or null category spoils the whole filter, and text after the closing
  // brace is an error.
  const char* bad[] = {
      R"({"manualOnly":true,"favoritesOnly":false})",
      R"({"favoritesOnly":false,"categories":[]})",
      R"({"manualOnly":true,"categories":[]})",
      R"({"manualOnly":1,"favoritesOnly":false,"categories":[]})",
      R"({"manualOnly":true,"favoritesOnly":false,"categories":["sticker"]})",
      R"({"manualOnly":true,"favoritesOnly":false,"categories":"text"})",
      R"({"manualOnly":true,"favoritesOnly":false,"categories":[null]})",
      R"([])",
      R"({"manualOnly":true,"favoritesOnly":false,"categories":[]} x)",
  };
  for (const char* json : bad) {
    SCOPED_TRACE(json);
    EXPECT_THROW(decodeCaptureDisplayFilter(json), Error);
  }
}

}  // namespace
}  // namespace stowpad
