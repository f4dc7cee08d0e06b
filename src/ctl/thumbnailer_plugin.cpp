// The picture thumbnailer plug-in of stowpadctl: libvips shrinks on load, applies
// the EXIF rotation and writes PNG.
#include <vips/vips.h>

#include "picture_decoder.hpp"
#include "thumbnailer_plugin.h"

extern "C" __attribute__((visibility("default"))) int stowpad_thumbnailer_write_v1(const char* source,
                                                                                    const char* target,
                                                                                    int longer_side, int* width,
                                                                                    int* height) {
  if (!stowpad::imaging::startPictureDecoder()) return -1;
  VipsImage* image = nullptr;
  // Both limits are `longer_side`, which makes a square box, and VIPS_SIZE_DOWN never enlarges:
  // with 200, a 4000x3000 picture becomes 200x150 and a 100x50 one keeps its size.
  if (vips_thumbnail(source, &image, longer_side, "height", longer_side, "size", VIPS_SIZE_DOWN, nullptr) != 0) {
    vips_error_clear();
    return 1;
  }
  *width = image->Xsize;
  *height = image->Ysize;
  // libvips works lazily, so damaged pixel data may only fail here, after the size was stored.
  const int failed = vips_pngsave(image, target, nullptr);
  g_object_unref(image);
  if (failed != 0) {
    vips_error_clear();
    return 1;
  }
  return 0;
}
