// Helpers of the store tests: timestamps from text, libraries with notes, and the
// check that a library on disk is intact.
#pragma once

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "stowpad/time/calendar.hpp"
#include "stowpad/store/library.hpp"
#include "support/temp_dir.hpp"
#include "support/timestamp_text.hpp"

namespace stowpad::testing {

// A stored item's content as text: a file's bytes; for a folder, its entries with
// their content; for a link, its target.
inline std::string contentOf(const std::string& path) {
  const auto status = std::filesystem::symlink_status(path);
  if (std::filesystem::is_symlink(status)) return "link:" + std::filesystem::read_symlink(path).string();
  if (!std::filesystem::is_directory(status)) return readText(path);
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(path)) names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  std::string content = "folder{";
  for (const auto& name : names) content += name + "=" + contentOf(path + "/" + name) + ";";
  return content + "}";
}

// The content of every record's stored item, by id.
inline std::map<Uuid, std::string> storedContents(const Library& library) {
  std::map<Uuid, std::string> contents;
  for (const Capture& capture : library.items()) contents[capture.id] = contentOf(library.checkedOwnedURL(capture));
  return contents;
}

// library.json on disk opens, names exactly the ids of `contents`, and every record's
// stored file exists with the content it had.
inline void expectIntact(const std::string& root, const std::map<Uuid, std::string>& contents) {
  const Library onDisk(root, Library::Opening::existing);
  ASSERT_EQ(onDisk.items().size(), contents.size());
  for (const Capture& capture : onDisk.items()) {
    SCOPED_TRACE(Library::relativePath(capture));
    const auto expected = contents.find(capture.id);
    ASSERT_NE(expected, contents.end());
    const std::string path = onDisk.checkedOwnedURL(capture);
    struct stat facts {};
    ASSERT_EQ(::lstat(path.c_str(), &facts), 0) << path;
    ASSERT_TRUE(S_ISREG(facts.st_mode) || S_ISDIR(facts.st_mode));
    EXPECT_EQ(contentOf(path), expected->second);
  }
}

// Every entry of a folder tree, relative, sorted ("dir/" for folders).
inline std::vector<std::string> treeOf(const std::string& root) {
  std::vector<std::string> entries;
  for (auto it = std::filesystem::recursive_directory_iterator(root); it != std::filesystem::recursive_directory_iterator();
       ++it) {
    std::string relative = std::filesystem::relative(it->path(), root).string();
    if (it->is_directory() && !it->is_symlink()) relative += "/";
    entries.push_back(relative);
  }
  std::sort(entries.begin(), entries.end());
  return entries;
}

}  // namespace stowpad::testing
