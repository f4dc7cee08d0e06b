/*
 * Turns picture files into small cairo surfaces through libvips. Both the loadability check and
 * the thumbnail path first pass the decoder's one-time start and give up if it failed. A thumbnail
 * is then converted to four 8-bit bands, written to plain memory and copied into a premultiplied
 * surface; a failed step yields null.
 */
#include "thumbnail_loader.hpp"

#include <vips/vips.h>

#include "picture_decoder.hpp"

#include <cstring>
#include <mutex>

namespace stowpad::widget {
namespace {

struct VipsRelease {
  void operator()(VipsImage* image) const noexcept { g_object_unref(image); }
};
using VipsHandle = std::unique_ptr<VipsImage, VipsRelease>;

}  // namespace

// The outcome of the first call is kept for the process, so a failed start is not retried.
bool startPictureDecoder() noexcept {
  static std::once_flag once;
  static bool started = false;
  std::call_once(once, [] {
    started = imaging::startPictureDecoder();
    // One thread per decode: a widget host gives a widget little.
    if (started) vips_concurrency_set(1);
  });
  return started;
}

// A failed search leaves text in the vips error buffer, which is cleared because the answer is
// only yes or no.
bool isLoadablePicture(const std::string& path) noexcept {
  if (!startPictureDecoder()) return false;
  const char* loader = vips_foreign_find_load(path.c_str());
  vips_error_clear();
  return loader != nullptr;
}

Bitmap loadThumbnail(const std::string& path, int maximumPixelSize) noexcept {
  if (!startPictureDecoder() || maximumPixelSize < 1) return nullptr;
  VipsImage* raw = nullptr;
  // Width and height share one limit, so the picture fits a square box: 4000 × 3000 with a limit
  // of 400 gives 400 × 300.
  if (vips_thumbnail(path.c_str(), &raw, maximumPixelSize, "height", maximumPixelSize, "size", VIPS_SIZE_DOWN,
                     "fail_on", VIPS_FAIL_ON_ERROR, nullptr) != 0) {
    vips_error_clear();
    return nullptr;
  }
  VipsHandle image(raw);

  // To 8-bit sRGB with alpha.
  VipsImage* converted = nullptr;
  if (vips_colourspace(image.get(), &converted, VIPS_INTERPRETATION_sRGB, nullptr) != 0) {
    vips_error_clear();
    return nullptr;
  }
  image.reset(converted);
  if (!vips_image_hasalpha(image.get())) {
    VipsImage* withAlpha = nullptr;
    if (vips_addalpha(image.get(), &withAlpha, nullptr) != 0) {
      vips_error_clear();
      return nullptr;
    }
    image.reset(withAlpha);
  }
  // The copy below counts one byte per band, so wider sample formats must be narrowed first.
  if (image->BandFmt != VIPS_FORMAT_UCHAR) {
    VipsImage* cast = nullptr;
    if (vips_cast_uchar(image.get(), &cast, nullptr) != 0) {
      vips_error_clear();
      return nullptr;
    }
    image.reset(cast);
  }
  if (image->Bands != 4) return nullptr;

  const int width = image->Xsize;
  const int height = image->Ysize;
  std::size_t size = 0;
  void* memory = vips_image_write_to_memory(image.get(), &size);
  if (memory == nullptr || size != static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4) {
    g_free(memory);
    vips_error_clear();
    return nullptr;
  }

  SurfaceHandle surface(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height));
  if (cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS) {
    g_free(memory);
    return nullptr;
  }
  cairo_surface_flush(surface.get());
  unsigned char* pixels = cairo_image_surface_get_data(surface.get());
  const int stride = cairo_image_surface_get_stride(surface.get());
  const auto* source = static_cast<const unsigned char*>(memory);
  // Rows are addressed by cairo's stride, while the vips memory is packed at width × 4 bytes.
  for (int y = 0; y < height; ++y) {
    auto* row = reinterpret_cast<std::uint32_t*>(pixels + static_cast<std::ptrdiff_t>(y) * stride);
    const unsigned char* in = source + static_cast<std::size_t>(y) * static_cast<std::size_t>(width) * 4;
    for (int x = 0; x < width; ++x, in += 4) {
      // Premultiplied, native-endian ARGB.
      const unsigned a = in[3];
      // Adding 127 rounds to nearest: 200 at alpha 128 gives 25727 / 255 = 100. Alpha 255 leaves
      // the value unchanged.
      const unsigned r = (in[0] * a + 127) / 255;
      const unsigned g = (in[1] * a + 127) / 255;
      const unsigned b = (in[2] * a + 127) / 255;
      row[x] = (a << 24) | (r << 16) | (g << 8) | b;
    }
  }
  g_free(memory);
  // Cairo must be told about pixels written behind its back.
  cairo_surface_mark_dirty(surface.get());
  return shareSurface(std::move(surface));
}

}  // namespace stowpad::widget
