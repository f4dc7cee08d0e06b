// Library export: copies of stored items under readable names in a folder outside
// the library. Never writes through a link or over an existing entry, and a copy
// takes its readable name only once it is complete.
#include <fmt/format.h>

#include "core/store/writing/material_selection.hpp"
#include "stowpad/platform/error.hpp"
#include "stowpad/platform/file_system.hpp"
#include "stowpad/platform/staging_folder.hpp"
#include "core/store/library_internals.hpp"
#include "stowpad/store/library.hpp"
#include "stowpad/text/unicode_text.hpp"

namespace stowpad {

namespace {

constexpr std::size_t kExportNameCharacters = 120;
// The longest file name Linux file systems take.
constexpr std::size_t kMaxNameBytes = 255;
constexpr std::string_view kFallbackName = "Capture";
// How often a copy looks for a free name when others keep taking the one it found.
constexpr int kPublishAttempts = 100;

// The text after the last "." unless that dot starts the name.
std::string_view pathExtension(std::string_view name) {
  const std::size_t dot = name.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return {};
  return name.substr(dot + 1);
}

// "/" and ":" become "-"; each line break (U+000A..U+000D, U+0085, U+2028, U+2029) a space.
std::string replaceSeparators(std::string_view name) {
  std::string out;
  out.reserve(name.size());
  for (std::size_t at = 0; at < name.size(); ++at) {
    const char c = name[at];
    if (c == '/' || c == ':') {
      out.push_back('-');
    } else if (c >= '\n' && c <= '\r') {
      out.push_back(' ');
    } else if (name.compare(at, 2, "\xC2\x85") == 0) {
      out.push_back(' ');
      at += 1;
    } else if (name.compare(at, 3, "\xE2\x80\xA8") == 0 || name.compare(at, 3, "\xE2\x80\xA9") == 0) {
      out.push_back(' ');
      at += 2;
    } else {
      out.push_back(c);
    }
  }
  return out;
}

struct NameParts {
  std::string stem;
  std::string extension;  // without the dot; empty when none
};

NameParts split(const std::string& name) {
  const std::string_view extension = pathExtension(name);
  if (extension.empty()) return {name, {}};
  return {name.substr(0, name.size() - extension.size() - 1), std::string(extension)};
}

// stem + suffix + "." + extension, the stem cut on character boundaries so that the
// whole name fits in kMaxNameBytes.
std::string composeName(const NameParts& parts, std::string_view suffix) {
  const std::size_t tail = suffix.size() + (parts.extension.empty() ? 0 : parts.extension.size() + 1);
  std::string name = tail < kMaxNameBytes ? text::prefixFittingBytes(parts.stem, kMaxNameBytes - tail) : parts.stem;
  name += suffix;
  if (!parts.extension.empty()) name += "." + parts.extension;
  return tail < kMaxNameBytes ? name : text::prefixFittingBytes(name, kMaxNameBytes);
}

bool occupied(const std::string& path) {
  return fs::entryFacts(path).has_value();  // lstat: a dangling link is occupied too
}

// The first free candidate: the name, then stem (2), stem (3), ...
std::string freeCandidate(const std::string& folder, const std::string& name) {
  const NameParts parts = split(name);
  std::string candidate = fs::join(folder, name);
  for (std::uint64_t n = 2; occupied(candidate); ++n) {
    candidate = fs::join(folder, composeName(parts, fmt::format(" ({})", n)));
  }
  return candidate;
}

// Gives the finished `copy` the first free candidate of `name` in `folder`, without
// replacing anything: a candidate someone else takes meanwhile moves it on to the next.
void publishCopy(const std::string& copy, const std::string& folder, const std::string& name) {
  for (int attempt = 1;; ++attempt) {
    try {
      fs::renameNoReplace(copy, freeCandidate(folder, name));
      break;
    } catch (const Error& error) {
      if (!error.is(FileErrorKind::writeFileExists) || attempt == kPublishAttempts) throw;
    }
  }
}

}  // namespace

std::string library_names::exportName(const Capture& capture) {
  const std::string replaced = replaceSeparators(capture.name);
  const std::string cut = text::characterPrefix(replaced, kExportNameCharacters);
  std::string name(text::trimWhitespaceAndNewlines(cut));
  if (name.empty() || name == "." || name == "..") name = kFallbackName;
  const std::string_view fileExtension = pathExtension(capture.file);
  if (pathExtension(name).empty() && !fileExtension.empty()) name += "." + std::string(fileExtension);
  if (name.size() <= kMaxNameBytes) return name;
  return composeName(split(name), {});
}

std::size_t Library::exportMaterials(const std::set<Uuid>& ids, const std::string& to, const ItemDone& copied,
                                     const LeftoverFound& leftovers) const {
  const MaterialSelection selection(*this, ids, MaterialSelection::Locate::no);
  if (selection.selected.empty()) return 0;
  requireDestinationOutside(to, root_);
  fs::StagingFolder::removeStale(to, library_layout::kExportFolderPrefix, leftovers);
  // Each copy is made here, flushed, and only then moved to its readable name.
  fs::StagingFolder staging(to, library_layout::kExportFolderPrefix);
  std::size_t count = 0;
  for (const Capture& capture : selection.selected) {
    const std::string name = library_names::exportName(capture);
    if (name.find('\0') != std::string::npos) throw Error::file(FileErrorKind::writeInvalidFileName, name);
    const std::string stored = checkedOwnedURL(capture);
    const std::string copy = fs::join(staging.path(), name);
    fs::copyTree(stored, copy, fs::TopLink::refuse, copied);
    fs::flushTree(copy);
    publishCopy(copy, to, name);
    ++count;
  }
  // The new names, once, rather than a flush of the folder per copy (a few
  // milliseconds each here).
  fs::syncFolder(to);
  return count;
}

}  // namespace stowpad
