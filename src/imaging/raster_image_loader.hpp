// Decoding image files (PNG, JPEG, WebP, GIF) into the core's RasterImage.
//
// The file's EXIF orientation is applied, colours are converted to sRGB (through
// the embedded ICC profile when there is one), and the result is 8-bit RGBA
// with premultiplied alpha, rows from the top. Other formats are refused, and
// the decoder's loaders of untrusted formats are blocked process-wide on first
// use. The pixel count is checked from the file's header before any pixel
// memory is allocated. An animated GIF gives its first frame.
//
// Safe to call from several threads at once.
#pragma once

#include <cstdint>
#include <filesystem>

#include "stowpad/geometry/raster_image.hpp"

namespace stowpad {

// The decoded image of the file at `path`.
//
// Throws stowpad::Error: readNoSuchFile when there is no such file, a POSIX
// error when it cannot be opened, readUnknown when it is not a regular file,
// readCorruptFile when it is not a PNG, JPEG, WebP or GIF image, cannot be
// decoded, or has more than `maximumPixelCount` pixels.
RasterImage loadRasterImage(const std::filesystem::path& path,
                            std::int64_t maximumPixelCount = RasterImage::maximumPixelCount);

}  // namespace stowpad
