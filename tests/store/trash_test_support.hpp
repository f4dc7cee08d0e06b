// A small library of file materials for the trash, deletion and export tests, and a
// stand-in system trash that moves a folder into a folder of the test.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "store_test_support.hpp"
#include "stowpad/store/library.hpp"
#include "support/library_records.hpp"

namespace stowpad::testing {

// The names in a folder, sorted.
inline std::vector<std::string> listNames(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

class MaterialLibrary {
 public:
  MaterialLibrary() : root(dir / "library"), trashFolder(dir / "trash"), library(root) {
    std::filesystem::create_directories(trashFolder);
  }

  // A file material named `name` whose stored file holds `content`; `extension`
  // becomes the stored file's extension.
  Capture add(const std::string& name, const std::string& content, const std::string& extension = "bin") {
    const std::string source = dir / ("source." + extension);
    writeText(source, content);
    Capture capture = library.addFile(source, "file", std::nullopt, std::nullopt, at("2024-05-05T10:00:00Z"),
                                      CaptureSource::manual, std::nullopt, std::nullopt);
    std::filesystem::remove(source);
    testing::records(library).back().name = name;
    library.save();
    return library.items().back();
  }

  // A second record for the stored file of `of`.
  Capture addSharing(const Capture& of, const std::string& name) {
    Capture twin = of;
    twin.id = Uuid::random();
    twin.name = name;
    testing::records(library).push_back(twin);
    library.save();
    return twin;
  }

  // The stand-in system trash: moves the folder into trashFolder.
  // The stand-in system trash: moves the folder into trashFolder and remembers where.
  Library::SystemTrash trash() {
    return [this](const std::string& path) {
      lastTrashed = trashFolder + "/" + std::filesystem::path(path).filename().string();
      std::filesystem::rename(path, lastTrashed);
      return lastTrashed;
    };
  }

  // Names in the root that start with `prefix`.
  std::vector<std::string> rootEntries(const std::string& prefix) const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(root)) {
      const std::string name = entry.path().filename();
      if (name.starts_with(prefix)) names.push_back(name);
    }
    return names;
  }

  std::vector<std::string> trashed() const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(trashFolder)) names.push_back(entry.path());
    return names;
  }

  TempDir dir;
  std::string root;
  std::string trashFolder;
  std::string lastTrashed;
  Library library;
};

}  // namespace stowpad::testing
