// Picture thumbnails with libvips: shrink on load, EXIF rotation, PNG out.
#include <vips/vips.h>

#include "ctl_thumbnail.hpp"

namespace stowpad::ctl {

std::optional<std::pair<int, int>> writeThumbnail(const std::string& source, const std::string& target) {
  // The start is tried once per process and its result kept: after a failed start every call
  // returns nothing.
  static const bool started = [] {
    if (VIPS_INIT("stowpadctl") != 0) return false;
    vips_block_untrusted_set(TRUE);
    return true;
  }();
  if (!started) return std::nullopt;
  VipsImage* image = nullptr;
  // Width and height share one limit, so the longer side decides the scale; VIPS_SIZE_DOWN leaves
  // a smaller picture at its own size.
  if (vips_thumbnail(source.c_str(), &image, kThumbnailPixels, "height", kThumbnailPixels, "size", VIPS_SIZE_DOWN,
                     nullptr) != 0) {
    vips_error_clear();
    return std::nullopt;
  }
  // The size is copied out before the image is released.
  const std::pair<int, int> size{image->Xsize, image->Ysize};
  const int failed = vips_pngsave(image, target.c_str(), nullptr);
  g_object_unref(image);
  if (failed != 0) {
    vips_error_clear();
    return std::nullopt;
  }
  return size;
}

}  // namespace stowpad::ctl
