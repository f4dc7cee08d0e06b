// Picture thumbnails for the snapshot command. Built with libvips when image
// decoding is part of the build; without it no picture is read and every
// material becomes a text card. Used by one thread.
#pragma once

#include <optional>
#include <string>
#include <utility>

namespace stowpad::ctl {

// Longer side of a thumbnail written beside the snapshot, in pixels.
inline constexpr int kThumbnailPixels = 480;

// Writes a thumbnail of the picture at `source` as PNG to `target` and returns its
// size in pixels; nothing when the file is no picture the decoder reads, when the
// thumbnail cannot be written, or when the build has no image decoding.
std::optional<std::pair<int, int>> writeThumbnail(const std::string& source, const std::string& target);

}  // namespace stowpad::ctl
