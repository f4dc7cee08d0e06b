// WidgetMaterial: one material as the widget sees it. The category, source and
// origin are the raw texts of the capture vocabularies ("screenshot", "image",
// "text", "link", "audio", "video", "file"; "manual", "automatic"; "clipboard",
// ...), kept as text so that this model stands on its own.
// Plain value, safe to copy and share across threads.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "stowpad/platform/timestamp.hpp"
#include "stowpad/platform/uuid.hpp"

namespace stowpad {

struct WidgetMaterial {
  Uuid id;
  std::string name;      // display name, drawn on text cards
  std::string category;  // capture category raw value
  std::optional<std::string> source;  // capture source raw value
  std::optional<std::string> origin;  // capture origin raw value
  bool favorite = false;
  bool archived = false;
  Timestamp date;     // orders materials in a selection
  std::string image;  // picture path relative to the shared folder; empty: no picture
  double width = 0;   // natural size of the material's card
  double height = 0;

  friend bool operator==(const WidgetMaterial&, const WidgetMaterial&) = default;

  // The location of the material's picture inside `sharedFolder`, or nothing when
  // the material has none or its path is unsafe. The path must be relative: it is
  // split at "/", and an empty, "." or ".." component, a NUL character, a leading,
  // trailing or doubled "/" all give nothing. Below the folder (whose own path may
  // pass through links) every component is examined without following links: a
  // symbolic link, or an entry that cannot be examined for another reason than
  // being absent, gives nothing. Missing entries are accepted (the picture is then
  // simply not found when opened). Never throws.
  std::optional<std::string> picturePath(std::string_view sharedFolder) const noexcept;
};

}  // namespace stowpad
