// Picture decoding for the widget: thumbnails made with libvips straight from
// the file (shrink-on-load, EXIF rotation, sRGB), never the full-size picture.
// The decoder's loaders of untrusted formats are blocked on first use.
// Safe from any thread.
#pragma once

#include <string>

#include "cairo_handles.hpp"

namespace stowpad::widget {

// A thumbnail of the picture at `path` whose longer side is at most
// `maximumPixelSize` pixels (smaller pictures keep their size), as a premultiplied
// ARGB32 surface; null when the file cannot be opened or decoded.
Bitmap loadThumbnail(const std::string& path, int maximumPixelSize) noexcept;

// Whether the file at `path` is a picture the decoder can read (from its header
// only).
bool isLoadablePicture(const std::string& path) noexcept;

// Starts the decoder (once per process) with untrusted loaders blocked. Returns
// false when it cannot start.
bool startPictureDecoder() noexcept;

}  // namespace stowpad::widget
