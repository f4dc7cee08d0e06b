#include "raster_image_loader.hpp"

#include "picture_decoder.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include <vips/vips.h>

#include "stowpad/platform/error.hpp"

namespace stowpad {

namespace {

// The loaders we accept, by the nickname vips gives their source variants.
constexpr std::string_view kAllowedLoaders[] = {"pngload_source", "jpegload_source", "webpload_source",
                                                "gifload_source"};

struct GObjectUnref {
  void operator()(void* object) const noexcept {
    if (object) g_object_unref(object);
  }
};
using ImagePtr = std::unique_ptr<VipsImage, GObjectUnref>;
using SourcePtr = std::unique_ptr<VipsSource, GObjectUnref>;

struct GFree {
  void operator()(void* memory) const noexcept { g_free(memory); }
};

class Descriptor {
 public:
  explicit Descriptor(int fd) noexcept : fd_(fd) {}
  ~Descriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  int get() const noexcept { return fd_; }

 private:
  int fd_;
};

bool initialiseVips() { return imaging::startPictureDecoder(); }

[[noreturn]] void fail(FileErrorKind kind, const std::filesystem::path& path) {
  vips_error_clear();
  throw Error::file(kind, path.string());
}

// Applies one vips operation that writes its result into `out`; fails as a
// corrupt file when vips reports an error.
template <class Operation>
ImagePtr apply(const std::filesystem::path& path, Operation operation) {
  VipsImage* out = nullptr;
  if (operation(&out) != 0 || !out) {
    if (out) g_object_unref(out);
    fail(FileErrorKind::readCorruptFile, path);
  }
  return ImagePtr(out);
}

// To sRGB: through the embedded ICC profile when there is one, so that wide
// gamut and CMYK pictures keep their colours; by the interpretation otherwise.
ImagePtr toSrgb(const std::filesystem::path& path, ImagePtr image) {
  if (vips_image_get_typeof(image.get(), VIPS_META_ICC_NAME) != 0) {
    VipsImage* out = nullptr;
    if (vips_icc_transform(image.get(), &out, "srgb", "embedded", TRUE, nullptr) == 0 && out) return ImagePtr(out);
    // A broken profile is no reason to give up the picture.
    if (out) g_object_unref(out);
    vips_error_clear();
  }
  return apply(path, [&](VipsImage** out) {
    return vips_colourspace(image.get(), out, VIPS_INTERPRETATION_sRGB, nullptr);
  });
}

}  // namespace

RasterImage loadRasterImage(const std::filesystem::path& path, std::int64_t maximumPixelCount) {
  const Descriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
  if (fd.get() < 0) throw Error::fromErrno(errno, path.string(), FileAccess::reading);
  struct stat status {};
  if (::fstat(fd.get(), &status) != 0) throw Error::fromErrno(errno, path.string(), FileAccess::reading);
  // A FIFO or device would block or never end.
  if (!S_ISREG(status.st_mode)) throw Error::file(FileErrorKind::readUnknown, path.string());

  if (!initialiseVips()) fail(FileErrorKind::readUnknown, path);

  // The source holds its own duplicate of the descriptor.
  const SourcePtr source(vips_source_new_from_descriptor(fd.get()));
  if (!source) fail(FileErrorKind::readUnknown, path);

  // vips answers with the loader's class name; its nickname is the stable name.
  const char* loaderClass = vips_foreign_find_load_source(source.get());
  const char* loader = loaderClass ? vips_nickname_find(g_type_from_name(loaderClass)) : nullptr;
  bool allowed = false;
  for (std::string_view name : kAllowedLoaders) allowed = allowed || (loader && name == loader);
  if (!allowed) fail(FileErrorKind::readCorruptFile, path);

  // Only the header is read here; pixels are decoded when written out below.
  ImagePtr image(vips_image_new_from_source(source.get(), "", nullptr));
  if (!image) fail(FileErrorKind::readCorruptFile, path);

  const auto count = RasterImage::pixelCount(vips_image_get_width(image.get()), vips_image_get_height(image.get()));
  if (!count || static_cast<std::int64_t>(*count) > maximumPixelCount) fail(FileErrorKind::readCorruptFile, path);

  image = apply(path, [&](VipsImage** out) { return vips_autorot(image.get(), out, nullptr); });
  image = toSrgb(path, std::move(image));
  if (vips_image_get_format(image.get()) != VIPS_FORMAT_UCHAR) {
    image = apply(path, [&](VipsImage** out) { return vips_cast_uchar(image.get(), out, nullptr); });
  }
  const int bands = vips_image_get_bands(image.get());
  if (bands == 3) {
    image = apply(path, [&](VipsImage** out) { return vips_addalpha(image.get(), out, nullptr); });
  } else if (bands > 4) {
    image = apply(path, [&](VipsImage** out) { return vips_extract_band(image.get(), out, 0, "n", 4, nullptr); });
  } else if (bands != 4) {
    fail(FileErrorKind::readCorruptFile, path);
  }

  RasterImage raster;
  raster.width = vips_image_get_width(image.get());
  raster.height = vips_image_get_height(image.get());
  const auto finalCount = RasterImage::pixelCount(raster.width, raster.height);
  if (!finalCount || *finalCount != *count) fail(FileErrorKind::readCorruptFile, path);

  std::size_t size = 0;
  const std::unique_ptr<std::uint8_t, GFree> straight(
      static_cast<std::uint8_t*>(vips_image_write_to_memory(image.get(), &size)));
  if (!straight || size != *count * RasterImage::bytesPerPixel) fail(FileErrorKind::readCorruptFile, path);

  raster.pixels.resize(size);
  const std::uint8_t* in = straight.get();
  std::uint8_t* out = raster.pixels.data();
  for (std::size_t i = 0; i < size; i += RasterImage::bytesPerPixel) {
    const unsigned a = in[i + 3];
    // Premultiply with rounding: c × a ÷ 255 to the nearest integer.
    for (std::size_t c = 0; c < 3; ++c) out[i + c] = static_cast<std::uint8_t>((in[i + c] * a + 127) / 255);
    out[i + 3] = static_cast<std::uint8_t>(a);
  }
  return raster;
}

}  // namespace stowpad
