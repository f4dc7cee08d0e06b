// The kind of a file that add-file copies: told by its extension when --kind is left
// out, and checked against the categories when it is given. Plain functions; any thread.
#pragma once

#include <optional>
#include <string>

namespace stowpad::ctl {

// "image", "audio" or "video" for a file whose extension names such a type; "file"
// for a folder, a plain-text file or a common document or archive type; nothing
// when the extension does not decide (no extension, or one not in the table).
// `isFolder` says what `path` is; its extension is compared without regard to
// ASCII letter case.
std::optional<std::string> kindFromExtension(const std::string& path, bool isFolder);

// A warning for a --kind that is no category's raw value: the record keeps it as
// free text and shows the material as a file, so a typo ("imgae") goes unnoticed
// otherwise. Names the nearest category. Nothing for a category's raw value.
std::optional<std::string> kindWarning(const std::string& kind);

}  // namespace stowpad::ctl
