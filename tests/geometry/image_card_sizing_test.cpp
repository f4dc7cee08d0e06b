/*
 * Checks the two sizing calculations for image cards against tables of worked values. cardSize
 * picks a square by the image's size class, fits the image into it and adds the inset on both
 * sides; fittedSize is the plain fit into given bounds at a given scale. Unusable input gives the
 * default card from the first and a zero size from the second.
 */
#include "stowpad/geometry/image_card_sizing.hpp"

#include <gtest/gtest.h>

#include <limits>

#include "geometry_printing.hpp"

namespace stowpad {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

TEST(ImageCardSizing, CardSizeBySizeClass) {
  // The inset of 4 adds 8 to each dimension. For 400 × 300 the fit into 94 square is 94 × 70.5, so
  // the card is 102 × 78.5. For 599 × 200 the height is 94 × 200 / 599 ≈ 31.39, plus 8. Zero,
  // negative or non-finite dimensions give the default card.
  const std::pair<Size, Size> cases[] = {
      {{100, 100}, {58, 58}},         // limited to 50 × 50 by the display scale
      {{400, 300}, {102, 78.5}},      // g ≈ 346: 94 square
      {{3000, 900}, {208, 68}},       // aspect 3.33, g ≈ 1643: 200 square
      {{200, 200}, {80, 80}},         // g = 200: 72 square
      {{256, 256}, {102, 102}},       // g = 256 is medium: 94 square
      {{1023, 1023}, {102, 102}},
      {{1024, 1024}, {126, 126}},     // g = 1024 is large: 118
      {{600, 200}, {188, 68}},        // aspect exactly 3 is elongated; g ≈ 346: 180
      {{200, 600}, {68, 188}},        // either way
      {{599, 200}, {102, 39.385642737896496}},  // just under 3: not elongated
      {{100, 20}, {58, 18}},          // elongated, g ≈ 45: 160 square, but 1 pixel per display pixel
      {{1e300, 1e300}, {126, 126}},   // w × h overflows: still large
      {{0, 50}, {84, 70}},
      {{50, -1}, {84, 70}},
      {{kInf, 50}, {84, 70}},
      {{50, kNaN}, {84, 70}},
  };
  for (auto [pixels, card] : cases) {
    const Size actual = ImageCardSizing::cardSize(pixels);
    // Some expected sizes come from divisions that doubles cannot hold exactly, hence a tolerance.
    EXPECT_NEAR(card.width, actual.width, 1e-9) << pixels.width << " x " << pixels.height;
    EXPECT_NEAR(card.height, actual.height, 1e-9) << pixels.width << " x " << pixels.height;
  }
  EXPECT_EQ(4, ImageCardSizing::imageInset);
  EXPECT_EQ((Size{84, 70}), ImageCardSizing::defaultCardSize);
}

TEST(ImageCardSizing, FittedSize) {
  struct Case {
    Size pixels, bounds;
    double scale;
    Size expected;
  };
  // The factor is the smallest of the two bounds ratios and 1 / scale. For 400 × 300 in 94 square
  // at scale 2 these are 0.235, 0.313 and 0.5, giving 94 × 70.5. For 100 × 100 they are 0.94, 0.94
  // and 0.5, so the scale wins and the result is 50 × 50. In the last row the inputs are finite
  // and positive, but 94 / 1e-320 and 1 / 4.9e-324 both overflow.
  const Case cases[] = {
      {{400, 300}, {94, 94}, 2, {94, 70.5}},
      {{100, 100}, {94, 94}, 2, {50, 50}},
      {{100, 100}, {94, 94}, 1, {94, 94}},
      {{1000, 100}, {200, 50}, 1, {200, 20}},
      {{100, 1000}, {200, 50}, 1, {5, 50}},
      {{100, 100}, {94, 94}, 0, {0, 0}},
      {{100, 100}, {94, 94}, -2, {0, 0}},
      {{100, 100}, {94, 94}, kNaN, {0, 0}},
      {{100, 100}, {94, 94}, kInf, {0, 0}},
      {{100, 100}, {0, 94}, 2, {0, 0}},
      {{100, 100}, {94, kInf}, 2, {0, 0}},
      {{0, 100}, {94, 94}, 2, {0, 0}},
      {{1e-320, 1e-320}, {94, 94}, 4.9e-324, {0, 0}},  // k would be infinite
  };
  for (const Case& c : cases) {
    const Size actual = ImageCardSizing::fittedSize(c.pixels, c.bounds, c.scale);
    EXPECT_NEAR(c.expected.width, actual.width, 1e-9) << c.pixels.width << " x " << c.pixels.height << " in "
                                                       << c.bounds.width << " x " << c.bounds.height << " at " << c.scale;
    EXPECT_NEAR(c.expected.height, actual.height, 1e-9);
  }
}

}  // namespace
}  // namespace stowpad
