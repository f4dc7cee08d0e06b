/*
 * Builds small rasters from lists of alpha values, passes them to ImageAlphaMask::make and checks
 * the mask that comes back. Two helpers make the images. The tests then cover refusal of malformed
 * rasters, hit testing in unit coordinates, the rectangle of visible pixels and the irregular
 * flag. Three separate alpha limits are pinned down: contains needs 61, occupied needs 21, and a
 * pixel counts as transparent up to 19.
 */
#include "stowpad/geometry/image_alpha_mask.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <vector>

#include "geometry_printing.hpp"

namespace stowpad {
namespace {

// A premultiplied white image with the given alpha values, row by row from the top.
RasterImage imageWithAlpha(std::int64_t width, std::int64_t height, const std::vector<std::uint8_t>& alpha) {
  // The vector's length is not compared with width × height; a wrong length gives a raster whose
  // byte count does not match its size.
  RasterImage image{width, height, {}};
  // Colour equal to alpha keeps each pixel valid as premultiplied data, where no channel may
  // exceed alpha.
  for (std::uint8_t a : alpha) image.pixels.insert(image.pixels.end(), {a, a, a, a});
  return image;
}

RasterImage uniform(std::int64_t width, std::int64_t height, std::uint8_t alpha) {
  return imageWithAlpha(width, height, std::vector<std::uint8_t>(static_cast<std::size_t>(width * height), alpha));
}

TEST(ImageAlphaMask, AbsentForImagesWithoutPixelsOrBrokenRasters) {
  struct Case {
    const char* name;
    RasterImage image;
  };
  // 3 × 3 pixels need 36 bytes; dropping one leaves 35, so the size is plausible but the data is
  // not.
  RasterImage short_ = uniform(3, 3, 255);
  short_.pixels.pop_back();
  const Case cases[] = {
      {"no pixels", RasterImage{}},
      {"zero width", RasterImage{0, 5, {}}},
      {"negative height", RasterImage{5, -1, {}}},
      {"bytes missing", short_},
      {"more pixels than allowed", RasterImage{RasterImage::maximumPixelCount, 2, {}}},
      {"a size whose byte count overflows", RasterImage{std::numeric_limits<std::int64_t>::max(), 3, {}}},
  };
  for (const Case& c : cases) EXPECT_FALSE(ImageAlphaMask::make(c.image)) << c.name;
}

TEST(ImageAlphaMask, TransparentAndOpaqueImages) {
  // With no visible pixel at all, occupied falls back to the whole image, and the image does not
  // count as irregular.
  const auto clear = ImageAlphaMask::make(uniform(4, 3, 0));
  ASSERT_TRUE(clear);
  EXPECT_EQ(Rect(0, 0, 4, 3), clear->occupied());
  EXPECT_FALSE(clear->irregular());

  const auto opaque = ImageAlphaMask::make(uniform(4, 3, 255));
  ASSERT_TRUE(opaque);
  EXPECT_EQ(Rect(0, 0, 4, 3), opaque->occupied());
  EXPECT_FALSE(opaque->irregular());
  EXPECT_EQ(4, opaque->width());
  EXPECT_EQ(3, opaque->height());
  EXPECT_EQ(12u, opaque->alpha().size());

  // The largest double below 1, which must still select the last column and row and not an index
  // one past them.
  const double almostOne = 0.9999999999999999;
  for (double x : {0.0, 0.3, 0.5, 0.75, almostOne}) {
    for (double y : {0.0, 0.2, 0.5, 0.9, almostOne}) {
      EXPECT_TRUE(opaque->contains(x, y)) << x << ", " << y;
      EXPECT_FALSE(clear->contains(x, y)) << x << ", " << y;
    }
  }
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // Cutting -1e-300 down to an integer index would give 0, so the range has to be checked on the
  // double itself. NaN must fail too, although it compares false with both limits.
  const std::pair<double, double> outside[] = {{1, 0.5}, {0.5, 1}, {-0.01, 0.5}, {0.5, -1e-300}, {nan, 0.5}, {0.5, nan}};
  for (auto [x, y] : outside) EXPECT_FALSE(opaque->contains(x, y)) << x << ", " << y;
}

TEST(ImageAlphaMask, ContainsReadsRowsFromTheTopAndNeedsClearOpacity) {
  // Top row: 0, 255; bottom row: 61, 60.
  const auto mask = ImageAlphaMask::make(imageWithAlpha(2, 2, {0, 255, 61, 60}));
  ASSERT_TRUE(mask);
  EXPECT_EQ((std::vector<std::uint8_t>{0, 255, 61, 60}), std::vector<std::uint8_t>(mask->alpha().begin(), mask->alpha().end()));
  // x = 0.25 of width 2 is column 0 and y = 0.25 is row 0, whose alpha is 0.
  EXPECT_FALSE(mask->contains(0.25, 0.25));
  EXPECT_TRUE(mask->contains(0.75, 0.25));
  EXPECT_TRUE(mask->contains(0.25, 0.75));
  EXPECT_FALSE(mask->contains(0.75, 0.75));
}

TEST(ImageAlphaMask, OccupiedHoldsThePixelsOfAlpha21AndMore) {
  // 5 × 4, alpha 20 (not visible) around two visible pixels at (1, 1) and (3, 2).
  std::vector<std::uint8_t> alpha(20, 20);
  // The index is row × width + column: 6 for (1, 1), then 13 for (3, 2).
  alpha[1 * 5 + 1] = 21;
  alpha[2 * 5 + 3] = 200;
  const auto mask = ImageAlphaMask::make(imageWithAlpha(5, 4, alpha));
  ASSERT_TRUE(mask);
  // Columns 1 to 3 and rows 1 to 2 give a width of 3 and a height of 2, both ends included.
  EXPECT_EQ(Rect(1, 1, 3, 2), mask->occupied());
  EXPECT_FALSE(mask->irregular());  // alpha 20 is not transparent either

  const auto single = ImageAlphaMask::make(imageWithAlpha(3, 1, {0, 0, 30}));
  ASSERT_TRUE(single);
  EXPECT_EQ(Rect(2, 0, 1, 1), single->occupied());
  EXPECT_TRUE(single->irregular());
}

TEST(ImageAlphaMask, IrregularAboveFourPercentTransparent) {
  struct Case {
    int transparent;    // pixels of 100 with alpha ≤ 19
    std::uint8_t alpha;  // their alpha
    bool irregular;
  };
  // Exactly 4 of 100 is not above the limit. All 100 transparent is the exception that stays
  // regular, while 99 is irregular.
  const Case cases[] = {{5, 0, true}, {4, 0, false}, {5, 19, true}, {5, 20, false}, {100, 0, false}, {99, 0, true}};
  for (const Case& c : cases) {
    std::vector<std::uint8_t> alpha(100, 255);
    // 7 and 100 share no factor, so the indices 0, 7, 14 and so on do not repeat within 100 steps,
    // and exactly c.transparent pixels change.
    for (int i = 0; i < c.transparent; ++i) alpha[static_cast<std::size_t>(i) * 7 % 100] = c.alpha;
    const auto mask = ImageAlphaMask::make(imageWithAlpha(10, 10, alpha));
    ASSERT_TRUE(mask);
    EXPECT_EQ(c.irregular, mask->irregular()) << c.transparent << " pixels of alpha " << int(c.alpha);
  }
}

}  // namespace
}  // namespace stowpad
