// BoxMaterial: one card of a box as the box shows it: the material's identity,
// what the card shows (picture, text or file name) and the card's natural size.
// homeMaterials() picks the materials of the home box (not archived, not
// trashed, passing the display filter) in library order.
// Plain values and pure functions; safe from any thread.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "stowpad/geometry/values.hpp"
#include "stowpad/model/capture.hpp"
#include "stowpad/model/capture_display_filter.hpp"

namespace stowpad {
class Library;
}

namespace stowpad::box {

struct BoxMaterial {
  Uuid id;
  std::string name;
  CaptureCategory category = CaptureCategory::file;
  // The text a text or link card shows (the record's text, else its name).
  std::string text;
  // The checked location of the stored file; empty when it has none or the
  // check failed (the card then cannot be opened from the file).
  std::string storedPath;
  bool favorite = false;
  // Pixel size of a picture card's image; absent for other cards and for
  // pictures that could not be measured (they are drawn as file cards).
  std::optional<Size> pixels;
  // The card's natural size in points.
  Size cardSize;

  bool isPicture() const noexcept { return pixels.has_value(); }
  // What "Open" hands to the desktop: the link for a link card, else the file.
  std::string openTarget() const;
  friend bool operator==(const BoxMaterial&, const BoxMaterial&) = default;
};

// Natural card sizes of materials that are not pictures.
inline constexpr Size kTextCardSize{112, 76};
inline constexpr Size kFileCardSize{96, 84};

// The pixel size of the picture stored at a path, when it can be read from
// the file's header; the box passes a measurer that never decodes the image.
using PictureMeasurer = std::function<std::optional<Size>(const std::string& path)>;

// The home box of `library` under `filter`, in library order. Image and
// screenshot materials whose picture `measure` can size become picture cards
// sized by ImageCardSizing; the rest get the fixed text or file card size.
std::vector<BoxMaterial> homeMaterials(const Library& library, const CaptureDisplayFilter& filter,
                                       const PictureMeasurer& measure);

// The visible members (not trashed) of the archived collection `batch`, in
// library order, as homeMaterials() makes their cards.
std::vector<BoxMaterial> collectionMaterials(const Library& library, const Uuid& batch,
                                             const PictureMeasurer& measure);

// Whether `capture` belongs to the home box shown under `filter`.
bool isShownAtHome(const Capture& capture, const CaptureDisplayFilter& filter);

}  // namespace stowpad::box
