// Capture: one saved material of a library, with its vocabularies
// (CaptureCategory, CaptureOrigin, CaptureSource) and derived values.
// Plain value; copies are independent; not synchronised.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "stowpad/platform/timestamp.hpp"
#include "stowpad/platform/uuid.hpp"

namespace stowpad {

enum class CaptureCategory : std::uint8_t { screenshot, image, text, link, audio, video, file };
enum class CaptureOrigin : std::uint8_t { clipboard, fileImport, dragDrop, screenshot, recording, quickNote };
enum class CaptureSource : std::uint8_t { manual, automatic };

// Every category, in display order.
inline constexpr std::array<CaptureCategory, 7> kAllCaptureCategories = {
    CaptureCategory::screenshot, CaptureCategory::image, CaptureCategory::text, CaptureCategory::link,
    CaptureCategory::audio,      CaptureCategory::video, CaptureCategory::file};

// Raw values are the case names; parsing an unknown raw value gives nothing.
std::string_view rawValue(CaptureCategory value) noexcept;
std::string_view rawValue(CaptureOrigin value) noexcept;
std::string_view rawValue(CaptureSource value) noexcept;
std::optional<CaptureCategory> captureCategory(std::string_view raw) noexcept;
std::optional<CaptureOrigin> captureOrigin(std::string_view raw) noexcept;
std::optional<CaptureSource> captureSource(std::string_view raw) noexcept;

// The display title ("Screenshots", "Images", ..., "Other files").
std::string_view title(CaptureCategory value) noexcept;

// Classifies a text: `link` for an http or https URL with a host (after trimming
// white space and line breaks, and containing no white space), else `text`.
CaptureCategory textCategory(std::string_view text);

struct Capture {
  Uuid id;
  std::string name;
  std::string kind;
  Timestamp date;
  std::string file;
  std::optional<std::string> storagePath;
  std::optional<std::string> collectionKind;
  std::optional<Timestamp> returnedToHomeAt;
  std::optional<std::string> text;
  std::optional<Uuid> batch;
  std::optional<Timestamp> collectionDate;
  std::optional<std::string> collectionName;
  std::optional<bool> collectionFavorite;
  std::optional<std::int64_t> collectionNumber;
  bool archived = false;
  std::optional<Uuid> recordID;
  std::optional<double> offset;
  bool trashed = false;
  std::optional<CaptureSource> source;
  std::optional<bool> favorite;
  std::optional<CaptureCategory> category;
  std::optional<CaptureOrigin> origin;

  // An empty record, for decoders that fill every field.
  Capture() = default;
  // A new material with a fresh random id; optional fields not named here are absent.
  Capture(std::string name, std::string kind, std::string file, std::optional<std::string> text, Timestamp date,
          std::optional<Uuid> recordID, std::optional<double> offset, std::optional<CaptureSource> source,
          std::optional<CaptureCategory> category, std::optional<CaptureOrigin> origin);

  // `category` when present; else, for kind "text", the class of `text` (or `name`);
  // else the category whose raw value is `kind`, or `file`.
  CaptureCategory displayCategory() const;
  bool isFavorite() const noexcept { return favorite.value_or(false); }
  // Whether a favorite destination may be chosen: not archived, no batch, not trashed.
  bool canChooseFavoriteBox() const noexcept { return !archived && !batch && !trashed; }

  friend bool operator==(const Capture&, const Capture&) = default;
};

// The JSON form of one capture and of an array of captures (library.json and the
// other files that hold captures). Reading is strict: a missing required key, a
// wrong JSON type, a malformed UUID or an unknown raw value throws Error (json
// domain). Writing omits absent optional fields and throws on a non-finite number.
std::string encodeCapture(const Capture& capture);
Capture decodeCapture(std::string_view json);
std::string encodeCaptures(const std::vector<Capture>& captures);
std::vector<Capture> decodeCaptures(std::string_view json);

}  // namespace stowpad
