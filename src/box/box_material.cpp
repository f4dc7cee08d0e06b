/*
 * Turns library records into the cards a box draws. homeMaterials() and collectionMaterials()
 * differ only in which records they pick; both walk the items in order and let materialOf() build
 * each card, resolving the stored file first because measuring a picture depends on it.
 */
#include "box_material.hpp"

#include "stowpad/geometry/image_card_sizing.hpp"
#include "stowpad/platform/error.hpp"
#include "stowpad/store/library.hpp"

namespace stowpad::box {

std::string BoxMaterial::openTarget() const {
  if (category == CaptureCategory::link && !text.empty()) return text;
  return storedPath;
}

bool isShownAtHome(const Capture& capture, const CaptureDisplayFilter& filter) {
  return !capture.archived && !capture.trashed && filter.matches(capture);
}

namespace {

BoxMaterial materialOf(const Library& library, const Capture& capture, const PictureMeasurer& measure) {
  BoxMaterial material;
  material.id = capture.id;
  material.name = capture.name;
  material.category = capture.displayCategory();
  // Falls back to the name only when the record has no text; a text that is present but empty
  // stays empty.
  material.text = capture.text.value_or(capture.name);
  material.favorite = capture.isFavorite();
  try {
    material.storedPath = library.checkedOwnedURL(capture);
  } catch (const Error&) {
    // A record whose path is unsafe keeps its card but opens nothing.
  }
  const bool picture =
      material.category == CaptureCategory::image || material.category == CaptureCategory::screenshot;
  if (picture && !material.storedPath.empty() && measure) {
    // A missing, zero or negative size falls through to the fixed sizes with `pixels` unset, so
    // isPicture() is false: an unmeasured screenshot becomes a 96 by 84 file card.
    if (const std::optional<Size> pixels = measure(material.storedPath);
        pixels && pixels->width > 0 && pixels->height > 0) {
      material.pixels = pixels;
      material.cardSize = ImageCardSizing::cardSize(*pixels);
      return material;
    }
  }
  const bool textual = material.category == CaptureCategory::text || material.category == CaptureCategory::link;
  material.cardSize = textual ? kTextCardSize : kFileCardSize;
  return material;
}

}  // namespace

std::vector<BoxMaterial> homeMaterials(const Library& library, const CaptureDisplayFilter& filter,
                                       const PictureMeasurer& measure) {
  std::vector<BoxMaterial> out;
  for (const Capture& capture : library.items()) {
    // Filtering comes first, so hidden records cost no path check or measuring.
    if (isShownAtHome(capture, filter)) out.push_back(materialOf(library, capture, measure));
  }
  return out;
}

std::vector<BoxMaterial> collectionMaterials(const Library& library, const Uuid& batch,
                                             const PictureMeasurer& measure) {
  std::vector<BoxMaterial> out;
  for (const Capture& capture : library.items()) {
    // A record without a batch never equals `batch`, and an unknown batch gives an empty result.
    if (capture.archived && !capture.trashed && capture.batch == batch) {
      out.push_back(materialOf(library, capture, measure));
    }
  }
  return out;
}

}  // namespace stowpad::box
