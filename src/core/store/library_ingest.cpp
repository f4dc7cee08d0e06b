// Ingest: safe names, and writing new materials into the library (insert, addText, addFile,
// addFiles).
#include <sys/stat.h>
#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <algorithm>

#include <fmt/format.h>

#include "core/store/library_internals.hpp"
#include "core/store/writing/library_change.hpp"
#include "stowpad/platform/file_system.hpp"
#include "stowpad/platform/staging_folder.hpp"
#include "stowpad/text/unicode_text.hpp"
#include "stowpad/platform/error.hpp"
#include "stowpad/store/library.hpp"
#include "stowpad/store/library_path.hpp"

namespace stowpad {

namespace {

constexpr std::size_t kMaxComponentCharacters = 80;
// The longest file name Linux file systems take.
constexpr std::size_t kMaxNameBytes = 255;
constexpr std::size_t kNoteNameCharacters = 48;
// UUID + "." leaves this much of a name for the extension.
constexpr std::size_t kMaxExtensionBytes = kMaxNameBytes - 37;

void appendUtf8(std::string& out, UChar32 c) {
  char buffer[U8_MAX_LENGTH];
  std::int32_t length = 0;
  UBool error = false;
  U8_APPEND(buffer, length, U8_MAX_LENGTH, c, error);
  if (!error) out.append(buffer, static_cast<std::size_t>(length));
}

// The extension of a file name: the text after the last "." unless that dot starts the name.
std::string_view pathExtension(std::string_view name) {
  const std::size_t dot = name.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return {};
  return name.substr(dot + 1);
}

}  // namespace

namespace {

// safeComponent of printable ASCII text, which needs no character data: every byte
// is one character and none is a control or format character. Nothing when the
// text holds any other byte. About twenty times faster than the general path on the
// names a named-box save computes for every record.
std::optional<std::string> asciiSafeComponent(std::string_view text) {
  if (text.size() > kMaxComponentCharacters) return std::nullopt;
  std::string name(text);
  for (char& c : name) {
    if (c < 0x20 || c > 0x7E) return std::nullopt;
    if (c == '/' || c == ':') c = '-';
  }
  const std::size_t first = name.find_first_not_of(' ');
  if (first == std::string::npos) return "Box";
  name.erase(name.find_last_not_of(' ') + 1);
  name.erase(0, first);
  if (name == "." || name == "..") return "Box";
  return name;
}

}  // namespace

std::string library_names::safeComponent(std::string_view text) {
  if (auto ascii = asciiSafeComponent(text)) return std::move(*ascii);
  std::string replaced;
  replaced.reserve(text.size());
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
  const auto length = static_cast<std::int32_t>(std::min<std::size_t>(text.size(), INT32_MAX));
  for (std::int32_t at = 0; at < length;) {
    UChar32 c = 0;
    U8_NEXT(bytes, at, length, c);
    if (c < 0) c = 0xFFFD;  // a byte that is not UTF-8 cannot be part of a name
    if (c == '/' || c == ':') {
      replaced.push_back('-');
      continue;
    }
    const std::int8_t type = u_charType(c);
    if (type == U_CONTROL_CHAR || type == U_FORMAT_CHAR) {
      replaced.push_back(' ');
      continue;
    }
    appendUtf8(replaced, c);
  }
  // Text of at most 80 bytes has at most 80 characters: no segmentation needed.
  std::string cut = replaced.size() <= kMaxComponentCharacters
                        ? std::move(replaced)
                        : text::characterPrefix(replaced, kMaxComponentCharacters);
  // Many-byte characters could still make a name the file system refuses.
  cut = text::prefixFittingBytes(cut, kMaxNameBytes);
  const std::string_view trimmed = text::trimWhitespaceAndNewlines(cut);
  if (trimmed.empty() || trimmed == "." || trimmed == "..") return "Box";
  return std::string(trimmed);
}

// A folder that holds the library, or lies inside it, would be copied into itself
// (or into its own library) until names grow too long: refused before anything is
// copied. The source is taken as the copy takes it, its own link followed.
void library_ingest::requireOutsideLibrary(const std::string& source, const std::string& root) {
  const std::string resolved = fs::resolveLinks(fs::absolutePath(source));
  const auto facts = fs::entryFacts(resolved);
  if (!facts || !S_ISDIR(facts->st_mode)) return;
  if (fs::isInside(root, resolved)) {
    throw Error::application(ApplicationErrorCode::sourceOverlapsLibrary,
                             fmt::format("The folder \"{}\" can't be added because it holds the library.", source));
  }
  if (fs::isInside(resolved, root)) {
    throw Error::application(ApplicationErrorCode::sourceOverlapsLibrary,
                             fmt::format("The folder \"{}\" can't be added because it lies inside the library.", source));
  }
}

Capture Library::insert(const Capture& capture, const std::function<void(const std::string& destination)>& write) {
  managedDirectory(library_layout::kOriginalsFolderName);
  const std::string destination = checkedOwnedURL(capture);
  if (fs::entryFacts(destination)) throw Error::file(FileErrorKind::writeFileExists, destination);

  LibraryChange change(items_);
  bool writerFoundItOccupied = false;
  try {
    try {
      write(destination);
    } catch (const Error& error) {
      // Someone else took the name meanwhile: what is there now is not ours.
      writerFoundItOccupied = error.is(FileErrorKind::writeFileExists);
      throw;
    }
    checkedOwnedURL(capture);
    change.append(capture);
    save();
    change.commit();
  } catch (...) {
    change.undo();
    unflushed_.clear();
    if (!writerFoundItOccupied) {
      // The destination resolved before the writer ran, and nothing was there: remove
      // exactly what the writer made, never another record's file.
      try {
        const std::string written = checkedOwnedURL(capture);
        if (fs::entryFacts(written)) fs::removeItem(written);
      } catch (...) {
      }
    }
    throw;
  }
  return capture;
}

Capture library_names::noteCapture(std::string_view text, std::optional<Uuid> recordID, std::optional<double> offset,
                                   CaptureSource source, std::optional<CaptureOrigin> origin,
                                   std::optional<Timestamp> date) {
  // A text of at most 48 bytes has at most 48 characters: it is its own name, and no
  // character segmentation (a break iterator and its rules) is needed to tell.
  std::string name = text.size() <= kNoteNameCharacters ? std::string(text)
                                                        : text::characterPrefix(text, kNoteNameCharacters);
  return Capture(std::move(name), "text", Uuid::random().string() + ".txt", std::string(text),
                 date.value_or(Timestamp::now()), recordID, offset, source, textCategory(text), origin);
}

Capture Library::addText(std::string_view text, std::optional<Uuid> recordID, std::optional<double> offset,
                         CaptureSource source, std::optional<CaptureOrigin> origin, std::optional<Timestamp> date) {
  const Capture capture = library_names::noteCapture(text, recordID, offset, source, origin, date);
  // The note reaches the disk with library.json, in one flush instead of three.
  return insert(capture, [&](const std::string& destination) {
    fs::writeFileExclusive(destination, text, fs::Durability::deferred);
    unflushed_.push_back(destination);
    unflushed_.emplace_back(fs::parentPath(destination));
  });
}

// The record of a file or folder at `path` about to be copied in, under a new stored name.
Capture library_names::fileCapture(const std::string& path, std::string_view kind, std::optional<Uuid> recordID,
                                   std::optional<double> offset, Timestamp date, CaptureSource source,
                                   std::optional<CaptureCategory> category, std::optional<CaptureOrigin> origin) {
  const std::string_view name = fs::lastComponent(path);
  const std::string extension = text::prefixFittingBytes(pathExtension(name), kMaxExtensionBytes);
  return Capture(std::string(name), std::string(kind), fmt::format("{}.{}", Uuid::random().string(), extension),
                 std::nullopt, date, recordID, offset, source, category, origin);
}

void library_ingest::copyInto(const std::string& source, const std::string& file, const std::string& destination) {
  const std::string folder(fs::parentPath(destination));
  // Whatever happens before the move, the staging folder goes with what it holds.
  fs::StagingFolder staging(folder, library_layout::kAddingStagingPrefix);
  const std::string copy = fs::join(staging.path(), file);
  fs::copyTree(source, copy, fs::TopLink::follow);
  fs::syncTree(copy);
  fs::renameNoReplace(copy, destination);
}

std::vector<Capture> Library::addFiles(const std::vector<FileToAdd>& files) {
  for (const FileToAdd& file : files) library_ingest::requireOutsideLibrary(file.path, root_);
  std::vector<Capture> added;
  if (files.empty()) return added;
  managedDirectory(library_layout::kOriginalsFolderName);
  std::vector<std::string> destinations;
  for (const FileToAdd& file : files) {
    added.push_back(library_names::fileCapture(file.path, file.kind, std::nullopt, std::nullopt, file.date, file.source,
                                file.category, file.origin));
    destinations.push_back(checkedOwnedURL(added.back()));
    if (fs::entryFacts(destinations.back())) throw Error::file(FileErrorKind::writeFileExists, destinations.back());
  }
  LibraryChange change(items_);
  const fs::StagingFolder& staging =
      change.staging(std::string(fs::parentPath(destinations.front())), library_layout::kAddingStagingPrefix);
  for (std::size_t i = 0; i < files.size(); ++i) {
    fs::copyTree(files[i].path, fs::join(staging.path(), added[i].file), fs::TopLink::follow);
  }
  // One flush for every copy: a thousand files flushed one by one took ten times as long.
  fs::flushFileSystem(staging.path());
  try {
    for (std::size_t i = 0; i < files.size(); ++i) {
      change.moves().move(fs::join(staging.path(), added[i].file), destinations[i]);
      const std::string folder(fs::parentPath(destinations[i]));
      // The new names reach the disk with library.json.
      if (std::find(unflushed_.begin(), unflushed_.end(), folder) == unflushed_.end()) unflushed_.push_back(folder);
      change.append(added[i]);
    }
    save();
  } catch (...) {
    unflushed_.clear();
    throw;  // the change moves the copies back into its staging folder, which goes with them
  }
  change.commit();
  return added;
}

Capture Library::addFile(const std::string& path, std::string_view kind, std::optional<Uuid> recordID,
                         std::optional<double> offset, Timestamp date, CaptureSource source,
                         std::optional<CaptureCategory> category, std::optional<CaptureOrigin> origin) {
  library_ingest::requireOutsideLibrary(path, root_);
  const Capture capture = library_names::fileCapture(path, kind, recordID, offset, date, source, category, origin);
  return insert(capture, [&](const std::string& destination) {
    library_ingest::copyInto(path, capture.file, destination);
    // The new name reaches the disk with library.json.
    unflushed_.emplace_back(fs::parentPath(destination));
  });
}

}  // namespace stowpad
