// Picture thumbnails for the snapshot command. With image decoding in the build they
// are made by the thumbnailer plug-in (libvips), loaded at first use: from
// $STOWPAD_THUMBNAILER when set, else from the project's library folder relative to
// this program (as installed, or as laid out in the build tree), else from the
// configured install path. Without image decoding no picture is read and every
// material becomes a text card. Used by one thread.
#pragma once

#include <optional>
#include <string>
#include <utility>

#include "snapshot_publisher.hpp"

namespace stowpad::ctl {

// Longer side of a thumbnail written beside the snapshot, in pixels.
inline constexpr int kThumbnailPixels = SnapshotPublisher::kThumbnailPixels;

// Loads the thumbnailer now (once per process), so that a command can fail before it
// writes anything. Throws stowpad::Error naming the plug-in file, and the package
// its decoder comes from, when the plug-in is missing or cannot be loaded. Does
// nothing in a build without image decoding.
void prepareThumbnails();

// Writes a thumbnail of the picture at `source` as PNG to `target` and returns its
// size in pixels; nothing when the file is no picture the decoder reads, when the
// thumbnail cannot be written, or when the build has no image decoding. Loads the
// thumbnailer first if needed, and throws as prepareThumbnails() does.
std::optional<std::pair<int, int>> writeThumbnail(const std::string& source, const std::string& target);

}  // namespace stowpad::ctl
