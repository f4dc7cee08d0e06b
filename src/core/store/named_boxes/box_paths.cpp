/*
 * Builds a stored file's relative path from box folder, slash, id prefix, underscore and leaf
 * name. assignBoxPath joins the parts, taking the folder from the FolderNames cache and the leaf
 * from leafName, which has long names shortened by fitName.
 */
#include "core/store/named_boxes/box_paths.hpp"

#include "core/store/library_internals.hpp"
#include "stowpad/store/library.hpp"
#include "stowpad/text/unicode_text.hpp"

namespace stowpad::box_paths {

std::string fitName(std::string name, std::size_t room) {
  if (name.size() <= room) return name;
  const std::string cut = text::prefixFittingBytes(name, room);
  const std::string_view trimmed = text::trimWhitespaceAndNewlines(cut);
  // Cutting can leave nothing but whitespace, or a dot name that would mean the folder itself or
  // its parent.
  if (trimmed.empty() || trimmed == "." || trimmed == "..") return "Box";
  return std::string(trimmed);
}

std::string leafName(const Capture& capture, std::size_t room) {
  if (capture.kind == "text") return "Note.txt";
  return fitName(library_names::safeComponent(capture.name), room);
}

const std::string& FolderNames::folderOf(const Capture& capture) {
  static const std::string home(library_layout::kCurrentBoxFolderName);
  if (!capture.archived || !capture.batch) return home;
  const double day = capture.collectionDate.value_or(capture.date).seconds;
  const std::int64_t number = capture.collectionNumber.value_or(0);
  auto [entry, added] = byBatch_.try_emplace(*capture.batch);
  Entry& e = entry->second;
  // Records of one batch may differ in these fields, so the folder is rebuilt when any differs
  // from the values last cached.
  if (added || e.day != day || e.number != number || e.name != capture.collectionName ||
      e.kind != capture.collectionKind) {
    e.day = day;
    e.number = number;
    e.name = capture.collectionName;
    e.kind = capture.collectionKind;
    e.folder = Library::folder(capture, calendar_);
  }
  return e.folder;
}

void assignBoxPath(const Capture& representative, FolderNames& folders, std::string& out) {
  const auto idText = representative.id.text();
  const std::string_view prefix(idText.data(), kIdPrefixLength);
  out.assign(folders.folderOf(representative));
  out.push_back('/');
  out.append(prefix);
  out.push_back('_');
  // 255 - 8 - 1 leaves 246 bytes for the leaf, which keeps the whole component within the limit.
  out.append(leafName(representative, kMaxNameBytes - prefix.size() - 1));
}

}  // namespace stowpad::box_paths
