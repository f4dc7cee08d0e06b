/*
 * Writes image files with libvips into a temporary folder, loads them back through loadRasterImage
 * and compares the premultiplied RGBA bytes. Helpers build the fixtures, read single pixels and
 * turn a thrown Error into its file error kind. The tests cover accepted formats, rounding,
 * orientation and colour conversion, then the refusals: odd file types, other formats and too many
 * pixels. The last test carries a loaded image on into ImageAlphaMask.
 */
#include "raster_image_loader.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <array>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <memory>
#include <string>
#include <vector>

#include <vips/vips.h>

#include "stowpad/platform/error.hpp"
#include "stowpad/geometry/image_alpha_mask.hpp"
#include "support/temp_dir.hpp"

namespace stowpad {
namespace {

using Folder = testing::TempDir;

void writeFile(const std::string& path, const std::string& bytes) {
  // Binary mode keeps the bytes as given; a fixture may hold newlines and zeros. An older file of
  // the same name is replaced.
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
  if (!out) throw std::runtime_error("cannot write " + path);
}

std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Gives back one GObject reference. unique_ptr does not call its deleter for null, so
// g_object_unref is not reached with a null image.
struct Unref {
  void operator()(VipsImage* image) const noexcept { g_object_unref(image); }
};
using Image = std::unique_ptr<VipsImage, Unref>;

// An 8-bit sRGB image of `bands` bands from interleaved bytes, for writing fixtures.
Image makeImage(int width, int height, int bands, const std::vector<std::uint8_t>& bytes) {
  // libvips has to be started before its other functions are used. The static runs this once,
  // however many images are made.
  static const bool started = VIPS_INIT("imaging_tests") == 0;
  EXPECT_TRUE(started);
  // libvips takes its own copy of the pixels, so the caller's vector may be a temporary. Its size
  // has to be width × height × bands.
  VipsImage* memory = vips_image_new_from_memory_copy(bytes.data(), bytes.size(), width, height, bands, VIPS_FORMAT_UCHAR);
  VipsImage* out = nullptr;
  // The raw memory image carries no colour meaning, so a copy is tagged as sRGB. The copy keeps
  // its source alive by its own reference, which is why `memory` can be released right after.
  EXPECT_EQ(0, vips_copy(memory, &out, "interpretation", VIPS_INTERPRETATION_sRGB, nullptr)) << vips_error_buffer();
  g_object_unref(memory);
  return Image(out);
}

// width × height pixels, the left half `left`, the right half `right` (RGB or RGBA).
Image halves(int width, int height, std::vector<std::uint8_t> left, std::vector<std::uint8_t> right) {
  // The left pixel alone sets the band count, so both pixels need the same number of channels.
  const int bands = static_cast<int>(left.size());
  std::vector<std::uint8_t> bytes;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const auto& pixel = x < width / 2 ? left : right;
      bytes.insert(bytes.end(), pixel.begin(), pixel.end());
    }
  }
  return makeImage(width, height, bands, bytes);
}

std::array<int, 4> pixelAt(const RasterImage& image, std::int64_t x, std::int64_t y) {
  // Four bytes per pixel, rows from the top; x and y must lie within the image.
  const auto i = static_cast<std::size_t>((y * image.width + x) * 4);
  return {image.pixels[i], image.pixels[i + 1], image.pixels[i + 2], image.pixels[i + 3]};
}

void expectColour(std::array<int, 4> expected, std::array<int, 4> actual, int tolerance, const std::string& what) {
  for (int c = 0; c < 4; ++c) EXPECT_NEAR(expected[c], actual[c], tolerance) << what << ", channel " << c;
}

// Returns the kind of error that loading ends with. Exceptions of other types pass through and
// fail the test.
FileErrorKind loadError(const std::string& path, std::int64_t limit = RasterImage::maximumPixelCount) {
  try {
    loadRasterImage(path, limit);
  } catch (const Error& error) {
    // The code is only meaningful as a FileErrorKind in the file domain, so that is checked before
    // the cast.
    EXPECT_EQ(ErrorDomain::file, error.domain()) << error.description();
    return static_cast<FileErrorKind>(error.code());
  }
  // The failure is recorded first because the value returned next is itself expected by some
  // callers and would otherwise hide a successful load.
  ADD_FAILURE() << path << " loaded";
  return FileErrorKind::readUnknown;
}

TEST(RasterImageLoader, DecodesEveryAcceptedFormatToPremultipliedRgba) {
  Folder dir;
  // Left: opaque orange; right: half-transparent blue (alpha 128).
  const Image rgba = halves(16, 8, {255, 128, 0, 255}, {0, 0, 255, 128});
  // A version without alpha for JPEG, which cannot store it.
  const Image rgb = halves(16, 8, {255, 128, 0}, {0, 0, 255});
  struct Case {
    const char* name;
    // A plain function pointer is enough, since the lambdas below capture nothing.
    int (*save)(VipsImage*, const std::string&);
    bool alpha;
    int tolerance;
  };
  // PNG and lossless WebP must come back exactly. GIF goes through a palette and JPEG is lossy, so
  // both get a tolerance.
  const Case cases[] = {
      {"a.png", [](VipsImage* i, const std::string& p) { return vips_pngsave(i, p.c_str(), nullptr); }, true, 0},
      {"a.webp",
       [](VipsImage* i, const std::string& p) { return vips_webpsave(i, p.c_str(), "lossless", TRUE, nullptr); }, true,
       0},
      {"a.gif", [](VipsImage* i, const std::string& p) { return vips_gifsave(i, p.c_str(), nullptr); }, true, 6},
      {"a.jpg", [](VipsImage* i, const std::string& p) { return vips_jpegsave(i, p.c_str(), "Q", 95, nullptr); },
       false, 12},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = dir / c.name;
    ASSERT_EQ(0, c.save(c.alpha ? rgba.get() : rgb.get(), path)) << vips_error_buffer();
    const RasterImage image = loadRasterImage(path);
    ASSERT_EQ(16, image.width);
    ASSERT_EQ(8, image.height);
    ASSERT_TRUE(image.isWellFormed());
    // Columns 3 and 12 sit in the middle of each half, away from the seam at 8 where JPEG blends
    // the colours.
    expectColour({255, 128, 0, 255}, pixelAt(image, 3, 4), c.tolerance, "left");
    if (c.alpha) {
      // GIF has one-bit transparency; a half-transparent pixel is either kept or dropped.
      if (std::string(c.name) != "a.gif") expectColour({0, 0, 128, 128}, pixelAt(image, 12, 4), c.tolerance, "right");
    } else {
      // Without alpha in the file the pixels come back opaque.
      expectColour({0, 0, 255, 255}, pixelAt(image, 12, 4), c.tolerance, "right");
    }
  }
}

TEST(RasterImageLoader, PremultipliesWithRounding) {
  Folder dir;
  // Each channel becomes colour × alpha / 255, rounded to nearest. In the second pixel 200, 100
  // and 51 at alpha 51 give 40, 20 and 10.2, stored as 10. In the third, 1 and 3 at alpha 254 give
  // 0.996 and 2.988; cutting these off would store 0 and 2 in place of 1 and 3. At alpha 0 the
  // colour is lost.
  const Image image = makeImage(3, 1, 4, {255, 255, 255, 0, 200, 100, 51, 51, 255, 1, 3, 254});
  ASSERT_EQ(0, vips_pngsave(image.get(), (dir / "p.png").c_str(), nullptr));
  const RasterImage raster = loadRasterImage(dir / "p.png");
  EXPECT_EQ((std::vector<std::uint8_t>{0, 0, 0, 0, 40, 20, 10, 51, 254, 1, 3, 254}), raster.pixels);
}

TEST(RasterImageLoader, AppliesTheExifOrientation) {
  Folder dir;
  // 64 × 32, red left, blue right, to be shown turned a quarter clockwise.
  Image image = halves(64, 32, {255, 0, 0}, {0, 0, 255});
  // Only metadata is set here; the stored pixels stay 64 × 32, so the loader has to do the
  // turning.
  vips_image_set_int(image.get(), VIPS_META_ORIENTATION, 6);
  ASSERT_EQ(0, vips_jpegsave(image.get(), (dir / "turned.jpg").c_str(), "Q", 95, nullptr)) << vips_error_buffer();
  const RasterImage raster = loadRasterImage(dir / "turned.jpg");
  // A quarter turn swaps the sides.
  ASSERT_EQ(32, raster.width);
  ASSERT_EQ(64, raster.height);
  // Turned clockwise, the left half is on top.
  expectColour({255, 0, 0, 255}, pixelAt(raster, 16, 10), 16, "top");
  // Row 54 comes from column 54 of the stored image, well inside its blue half.
  expectColour({0, 0, 255, 255}, pixelAt(raster, 16, 54), 16, "bottom");
}

TEST(RasterImageLoader, ConvertsGreyDeepAndProfiledImagesToSrgb) {
  Folder dir;
  {
    const Image grey = makeImage(2, 1, 1, {10, 200});
    VipsImage* bw = nullptr;
    // makeImage tags everything as sRGB, which does not suit a single band, so the image is
    // retagged as grey before saving.
    ASSERT_EQ(0, vips_copy(grey.get(), &bw, "interpretation", VIPS_INTERPRETATION_B_W, nullptr));
    ASSERT_EQ(0, vips_pngsave(bw, (dir / "grey.png").c_str(), nullptr));
    g_object_unref(bw);
    const RasterImage raster = loadRasterImage(dir / "grey.png");
    // The grey value is repeated in all three colour channels, and alpha is filled with 255.
    EXPECT_EQ((std::vector<std::uint8_t>{10, 10, 10, 255, 200, 200, 200, 255}), raster.pixels);
  }
  {
    const Image rgb = makeImage(1, 1, 3, {255, 128, 0});
    VipsImage* deep = nullptr;
    // Spreads the channels over 16 bits, so the loader has to scale them back down to 8.
    ASSERT_EQ(0, vips_colourspace(rgb.get(), &deep, VIPS_INTERPRETATION_RGB16, nullptr));
    ASSERT_EQ(0, vips_pngsave(deep, (dir / "deep.png").c_str(), nullptr));
    g_object_unref(deep);
    const RasterImage raster = loadRasterImage(dir / "deep.png");
    expectColour({255, 128, 0, 255}, pixelAt(raster, 0, 0), 1, "16-bit");
  }
  {
    // CMYK with an embedded profile comes back as (roughly) the same red.
    const Image red = halves(8, 8, {220, 30, 30}, {220, 30, 30});
    VipsImage* cmyk = nullptr;
    // The name cmyk selects a profile built into libvips, so no profile file is needed.
    ASSERT_EQ(0, vips_icc_transform(red.get(), &cmyk, "cmyk", nullptr)) << vips_error_buffer();
    ASSERT_EQ(0, vips_jpegsave(cmyk, (dir / "cmyk.jpg").c_str(), "Q", 95, nullptr)) << vips_error_buffer();
    g_object_unref(cmyk);
    const RasterImage raster = loadRasterImage(dir / "cmyk.jpg");
    // The wide tolerance covers the colour shift of going through CMYK as well as the JPEG loss.
    expectColour({220, 30, 30, 255}, pixelAt(raster, 4, 4), 30, "CMYK");
  }
}

TEST(RasterImageLoader, RefusesWhatItShouldNotDecode) {
  Folder dir;
  EXPECT_EQ(FileErrorKind::readNoSuchFile, loadError(dir / "missing.png"));
  EXPECT_EQ(FileErrorKind::readUnknown, loadError(dir.path()));
  // Opening a FIFO for reading normally blocks until a writer appears, and none ever does here.
  // The loader must refuse it without waiting.
  ASSERT_EQ(0, ::mkfifo((dir / "fifo.png").c_str(), 0600));
  EXPECT_EQ(FileErrorKind::readUnknown, loadError(dir / "fifo.png"));  // and does not hang

  // The content decides, not the name ending in .png.
  writeFile(dir / "text.png", "not an image at all");
  EXPECT_EQ(FileErrorKind::readCorruptFile, loadError(dir / "text.png"));
  writeFile(dir / "empty.png", "");
  EXPECT_EQ(FileErrorKind::readCorruptFile, loadError(dir / "empty.png"));

  // Formats outside PNG, JPEG, WebP and GIF are refused, trusted or not.
  const Image image = makeImage(4, 4, 3, std::vector<std::uint8_t>(48, 90));
  // These files are valid images, so the refusal comes from the format and not from damage.
  ASSERT_EQ(0, vips_tiffsave(image.get(), (dir / "a.tif").c_str(), nullptr));
  EXPECT_EQ(FileErrorKind::readCorruptFile, loadError(dir / "a.tif"));
  ASSERT_EQ(0, vips_ppmsave(image.get(), (dir / "a.ppm").c_str(), nullptr));
  EXPECT_EQ(FileErrorKind::readCorruptFile, loadError(dir / "a.ppm"));

  // A truncated PNG whose header is intact.
  ASSERT_EQ(0, vips_pngsave(makeImage(64, 64, 3, std::vector<std::uint8_t>(64 * 64 * 3, 7)).get(),
                            (dir / "whole.png").c_str(), "compression", 0, nullptr));
  const std::string whole = readFile(dir / "whole.png");
  // 60 bytes keep the 8-byte signature and the 25-byte header chunk but almost none of the pixel
  // data, which takes over 12288 bytes uncompressed.
  writeFile(dir / "cut.png", whole.substr(0, 60));
  // Both outcomes are accepted, an image or an Error. An exception of another type escapes the
  // handler and fails the test.
  EXPECT_NO_FATAL_FAILURE({
    try {
      loadRasterImage(dir / "cut.png");
    } catch (const Error&) {
    }
  });
}

// Standard CRC-32 of PNG chunks, for patching a header.
std::uint32_t crc32(const std::string& bytes) {
  std::uint32_t crc = 0xFFFFFFFFu;
  // unsigned char keeps bytes of 128 and more from being sign-extended into the upper bits of crc.
  for (unsigned char b : bytes) {
    crc ^= b;
    // 0u - (crc & 1u) is all ones when the lowest bit is set and zero otherwise, so the polynomial
    // is applied only for a set bit, without a branch.
    for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  return ~crc;
}

// Overwrites four bytes in place, highest first: 50000 is 0xC350 and is written as 00 00 C3 50.
// The string must already reach at + 3.
void putBigEndian(std::string& bytes, std::size_t at, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<char>((value >> (24 - 8 * i)) & 0xFF);
}

TEST(RasterImageLoader, ChecksThePixelCountBeforeDecoding) {
  Folder dir;
  const Image image = makeImage(100, 100, 3, std::vector<std::uint8_t>(100 * 100 * 3, 50));
  ASSERT_EQ(0, vips_pngsave(image.get(), (dir / "square.png").c_str(), nullptr));
  // 100 × 100 is 10000 pixels, so a limit of 9999 refuses the file and a limit of 10000 still
  // accepts it.
  EXPECT_EQ(FileErrorKind::readCorruptFile, loadError(dir / "square.png", 9999));
  EXPECT_EQ(100, loadRasterImage(dir / "square.png", 10000).width);

  // A small file whose header claims 50000 × 50000 pixels: refused from the
  // header alone, without trying to allocate 10 GB.
  std::string png = readFile(dir / "square.png");
  // A PNG starts with 8 signature bytes and a 4-byte chunk length, which puts the type at 12, the
  // width at 16, the height at 20 and the checksum at 29. This stops the test if the layout
  // differs.
  ASSERT_EQ("IHDR", png.substr(12, 4));
  putBigEndian(png, 16, 50000);
  putBigEndian(png, 20, 50000);
  // Must come after both size changes. The checksum covers the type and 13 data bytes, 17 in all;
  // a stale one could get the file refused for damage and not for its pixel count.
  putBigEndian(png, 29, crc32(png.substr(12, 17)));
  writeFile(dir / "bomb.png", png);
  EXPECT_EQ(FileErrorKind::readCorruptFile, loadError(dir / "bomb.png"));
}

TEST(RasterImageLoader, FeedsTheAlphaMask) {
  Folder dir;
  // 20 × 10: transparent except an opaque block at columns 5…9, rows 2…5 from the top.
  std::vector<std::uint8_t> bytes(20 * 10 * 4, 0);
  for (int y = 2; y <= 5; ++y) {
    for (int x = 5; x <= 9; ++x) {
      // All four channels are set, so the block is opaque white.
      for (int c = 0; c < 4; ++c) bytes[static_cast<std::size_t>((y * 20 + x) * 4 + c)] = 255;
    }
  }
  ASSERT_EQ(0, vips_pngsave(makeImage(20, 10, 4, bytes).get(), (dir / "cut.png").c_str(), nullptr));
  const auto mask = ImageAlphaMask::make(loadRasterImage(dir / "cut.png"));
  ASSERT_TRUE(mask);
  // Columns 5 to 9 make a width of 5 and rows 2 to 5 a height of 4, counted from the top as in the
  // file.
  EXPECT_EQ(5, mask->occupied().origin.x);
  EXPECT_EQ(2, mask->occupied().origin.y);
  EXPECT_EQ(5, mask->occupied().size.width);
  EXPECT_EQ(4, mask->occupied().size.height);
  // 180 of the 200 pixels are transparent, far above 4 percent.
  EXPECT_TRUE(mask->irregular());
  // 0.35 falls in column 7 and row 3, inside the block; y = 0.75 falls in row 7, below it.
  EXPECT_TRUE(mask->contains(0.35, 0.35));
  EXPECT_FALSE(mask->contains(0.35, 0.75));
}

}  // namespace
}  // namespace stowpad
