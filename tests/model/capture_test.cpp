/*
 * Covers the capture record: its initial values, the category it is displayed under, the favorite
 * rules and its JSON form. Category tests go from kind, text and name to one expected category,
 * with textCategory telling web links from other text. The JSON tests start from a minimal record
 * and add to it, so that each rejected case differs from a valid record in little. Encoding and
 * decoding are checked against each other as well as against fixed text.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "stowpad/model/capture.hpp"
#include "stowpad/platform/error.hpp"

namespace stowpad {
namespace {

Capture sample(std::string kind, std::optional<std::string> text = std::nullopt, std::string name = "name") {
  return Capture(std::move(name), std::move(kind), "file.png", std::move(text), Timestamp{1}, std::nullopt,
                 std::nullopt, std::nullopt, std::nullopt, std::nullopt);
}

TEST(CaptureTest, NewCaptureHasOnlyItsArguments) {
  const Capture c(
      "n", "text", "f", std::string("t"), Timestamp{2.5}, Uuid::random(), 1.5, CaptureSource::manual,
      CaptureCategory::text, CaptureOrigin::quickNote);
  EXPECT_FALSE(c.archived || c.trashed);
  EXPECT_FALSE(c.storagePath || c.collectionKind || c.returnedToHomeAt || c.batch || c.collectionDate ||
               c.collectionName || c.collectionFavorite || c.collectionNumber || c.favorite);
  // Two captures built from the same arguments still get different ids.
  EXPECT_NE(sample("x").id, sample("x").id);
}

TEST(CaptureTest, DisplayCategory) {
  struct Case {
    const char* label;
    Capture capture;
    CaptureCategory expected;
  };
  // The explicit category must win over both the kind and the link text, each of which would give
  // another answer.
  Capture fixed = sample("screenshot", "https://example.com");
  fixed.category = CaptureCategory::audio;
  // Without an explicit category, the kind "text" is judged by its text, or by the name if there
  // is no text. Another kind counts as the category with exactly that raw value, and as a file if
  // there is none. Case matters, so "Text" ends up as a file.
  const Case cases[] = {
      {"category wins", fixed, CaptureCategory::audio},
      {"text kind classifies text", sample("text", "https://example.com"), CaptureCategory::link},
      {"text kind without text classifies name", sample("text", std::nullopt, "http://a.b/c"), CaptureCategory::link},
      {"plain text", sample("text", "hello"), CaptureCategory::text},
      {"Text is not text", sample("Text", "https://example.com"), CaptureCategory::file},
      {"raw value kind", sample("screenshot"), CaptureCategory::screenshot},
      {"video kind", sample("video"), CaptureCategory::video},
      {"unknown kind", sample("png"), CaptureCategory::file},
  };
  for (const auto& c : cases) EXPECT_EQ(c.capture.displayCategory(), c.expected) << c.label;
}

TEST(CaptureTest, TextCategoryTellsLinksFromText) {
  // A link needs the scheme http or https in any letter case, followed by a host. Surrounding
  // white space is ignored, including U+3000 and U+0085, but white space inside makes the whole
  // string plain text, as does the unclosed bracket in the last case.
  struct Case {
    const char* text;
    CaptureCategory expected;
  } cases[] = {
      {"https://example.com", CaptureCategory::link},
      {"  HTTPS://EXAMPLE.COM/Path?q=1#f \n", CaptureCategory::link},
      {"http://example.com", CaptureCategory::link},
      {"\u3000https://example.com\u0085", CaptureCategory::link},
      {"https://例え.jp/パス", CaptureCategory::link},
      {"example.com", CaptureCategory::text},
      {"mailto:someone@example.com", CaptureCategory::text},
      {"http:/path/only", CaptureCategory::text},
      {"http://", CaptureCategory::text},
      {"ftp://example.com", CaptureCategory::text},
      {"see https://example.com", CaptureCategory::text},
      {"https://example.com\u00a0x", CaptureCategory::text},
      {"   \n\t ", CaptureCategory::text},
      {"", CaptureCategory::text},
      {"https://exa mple.com", CaptureCategory::text},
      {"https://[::1", CaptureCategory::text},
  };
  for (const auto& c : cases) EXPECT_EQ(textCategory(c.text), c.expected) << "text: [" << c.text << "]";
}

TEST(CaptureTest, FavoritesAndBoxChoice) {
  Capture c = sample("image");
  EXPECT_FALSE(c.isFavorite());
  c.favorite = false;
  EXPECT_FALSE(c.isFavorite());
  c.favorite = true;
  EXPECT_TRUE(c.isFavorite());
  EXPECT_TRUE(c.canChooseFavoriteBox());
  // Three separate copies of a favorite that may choose a box. Each then gets a single change, so
  // each of the three conditions is shown to be enough to forbid it.
  Capture archived = c, batched = c, trashed = c;
  archived.archived = true;
  batched.batch = Uuid::random();
  trashed.trashed = true;
  for (const auto& other : {archived, batched, trashed}) EXPECT_FALSE(other.canChooseFavoriteBox());
}

TEST(CaptureTest, VocabulariesRoundTripAndRejectUnknownRawValues) {
  // Goes through the full list of categories, so a raw value that does not read back is noticed.
  for (const auto category : kAllCaptureCategories) EXPECT_EQ(captureCategory(rawValue(category)), category);
  EXPECT_EQ(title(CaptureCategory::file), "Other files");
  EXPECT_EQ(rawValue(CaptureOrigin::fileImport), "fileImport");
  // Unknown names give an empty result instead of an exception, and the match is case sensitive.
  EXPECT_FALSE(captureCategory("Screenshot"));
  EXPECT_FALSE(captureOrigin("paste"));
  EXPECT_FALSE(captureSource(""));
}

// Lacks the closing brace on purpose: a test appends further keys and then the brace, or just the
// brace.
constexpr const char* kMinimal =
    R"({"id":"6f1c2d3e-0000-4000-8000-000000000001","name":"n","kind":"text","date":1.25,"file":"f","archived":false,"trashed":false)";

TEST(CaptureJsonTest, WritesOnlyTheRequiredKeysWhenNothingIsOptional) {
  Capture c = decodeCapture(std::string(kMinimal) + "}");
  // The id is read in lower case and given back in upper case, so reading and writing a record can
  // change its bytes but not its identity.
  EXPECT_EQ(c.id.string(), "6F1C2D3E-0000-4000-8000-000000000001");
  EXPECT_EQ(encodeCapture(c),
            R"({"id":"6F1C2D3E-0000-4000-8000-000000000001","name":"n","kind":"text","date":1.25,"file":"f","archived":false,"trashed":false})");
}

TEST(CaptureJsonTest, RoundTripsEveryField) {
  // The values are chosen to be hard to carry over: a slash, quotes and a line break in the
  // strings, and 0.1 + 0.2, which is not the same double as 0.3 and needs 17 significant digits.
  Capture c("na/me \"é\"", "screenshot", "F.png", std::string("line\nbreak"), Timestamp{726000000.123456789},
            Uuid::random(), 0.1 + 0.2, CaptureSource::automatic, CaptureCategory::screenshot, CaptureOrigin::dragDrop);
  c.storagePath = "当前盒子/F.png";
  c.collectionKind = "weekly";
  c.returnedToHomeAt = Timestamp{-12.000001};
  c.batch = Uuid::random();
  c.collectionDate = Timestamp{1.0 / 3.0};
  c.collectionName = "Trip";
  c.collectionFavorite = false;
  // The smallest 64-bit integer. It is written as a subtraction because 9223372036854775808 does
  // not fit a signed long long before the minus sign is applied.
  c.collectionNumber = -9223372036854775807LL - 1;
  c.archived = true;
  c.trashed = true;
  c.favorite = true;
  const std::string json = encodeCapture(c);
  EXPECT_NE(json.find(R"(na\/me)"), std::string::npos);
  // The comparison is exact, so a rounded number or a dropped field would fail it.
  EXPECT_EQ(decodeCapture(json), c);
  EXPECT_EQ(decodeCaptures("[" + json + "," + json + "]").size(), 2u);
  EXPECT_EQ(encodeCaptures({c, c}), "[" + json + "," + json + "]");
}

TEST(CaptureJsonTest, ReadsOptionalKeysAsAbsentWhenNullAndIgnoresUnknownOnes) {
  // A null means the same as a missing key, and an unknown key is skipped together with everything
  // nested in it.
  const Capture c = decodeCapture(std::string(kMinimal) +
                                  R"(,"favorite":null,"category":null,"extra":{"deep":[1,{"x":null}]},"batch":null})");
  EXPECT_FALSE(c.favorite);
  EXPECT_FALSE(c.category);
  EXPECT_FALSE(c.batch);
}

TEST(CaptureJsonTest, RejectsMalformedRecords) {
  const std::string base = kMinimal;
  // The first two leave out "trashed" and "archived", which have no default. Most others put a
  // wrong type or an unknown name into a single field. The "tru" case shows that even the value of
  // an ignored key must be valid JSON.
  const std::string cases[] = {
      R"({"id":"6f1c2d3e-0000-4000-8000-000000000001","name":"n","kind":"text","date":1,"file":"f","archived":false})",
      R"({"id":"6f1c2d3e-0000-4000-8000-000000000001","name":"n","kind":"text","date":1,"file":"f","trashed":false})",
      R"({"id":"not-a-uuid","name":"n","kind":"text","date":1,"file":"f","archived":false,"trashed":false})",
      R"({"id":"6f1c2d3e-0000-4000-8000-000000000001","name":null,"kind":"text","date":1,"file":"f","archived":false,"trashed":false})",
      R"({"id":"6f1c2d3e-0000-4000-8000-000000000001","name":"n","kind":"text","date":"1","file":"f","archived":false,"trashed":false})",
      R"({"id":"6f1c2d3e-0000-4000-8000-000000000001","name":"n","kind":"text","date":1,"file":"f","archived":1,"trashed":false})",
      base + R"(,"category":"Screenshot"})",
      base + R"(,"source":"user"})",
      base + R"(,"origin":7})",
      base + R"(,"collectionNumber":1.5})",
      base + R"(,"collectionNumber":true})",
      base + R"(,"favorite":"yes"})",
      base + R"(,"batch":"x"})",
      base + R"(,"offset":"1"})",
      base + R"(,"extra":tru})",
      base + "}trailing",
      "[]",
  };
  for (const auto& text : cases) EXPECT_THROW(decodeCapture(text), Error) << text;
  // A number with a fraction part of zero is accepted as an integer, while 1.5 above is refused.
  EXPECT_EQ(decodeCapture(base + R"(,"collectionNumber":3.0})").collectionNumber, 3);
}

TEST(CaptureJsonTest, RefusesToWriteNonFiniteNumbers) {
  Capture c = sample("text");
  c.offset = std::nan("");
  EXPECT_THROW(encodeCapture(c), Error);
  // Clears the first bad number, so that the next failure can only come from the infinite date.
  c.offset.reset();
  c.date = Timestamp{INFINITY};
  EXPECT_THROW(encodeCaptures({c}), Error);
}

}  // namespace
}  // namespace stowpad
