/*
 * Sets up libvips once through std::call_once, where concurrent first callers wait, and returns
 * the remembered outcome to each call.
 */
#include "picture_decoder.hpp"

#include <vips/vips.h>

#include <mutex>

namespace stowpad::imaging {

bool startPictureDecoder() noexcept {
  static std::once_flag once;
  static bool ready = false;
  std::call_once(once, [] {
    if (VIPS_INIT("stowpad") != 0) {
      vips_error_clear();
      return;
    }
    vips_block_untrusted_set(TRUE);
    vips_cache_set_max(0);
    ready = true;
  });
  return ready;
}

}  // namespace stowpad::imaging
