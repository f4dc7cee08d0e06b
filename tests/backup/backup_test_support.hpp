// Helpers of the backup tests: a small library with a note, a file and a folder that
// holds a nested link; rewriting a backup's manifest with a fresh checksum; and what
// a folder's parent holds besides the expected entries.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/backup/backup_steps.hpp"
#include "store/store_test_support.hpp"
#include "stowpad/backup/material_backup.hpp"
#include "stowpad/store/library.hpp"
#include "support/temp_dir.hpp"

namespace stowpad::testing {

// A library at dir/"library" with, in this order: a text note, a file "photo.png",
// and a folder "bundle" holding "a.txt", ".hidden", "sub/b.txt" and the link
// "sub/link" → "../a.txt".
struct SampleLibrary {
  TempDir dir;
  std::string root = dir / "library";
  Library library{root};

  SampleLibrary() {
    library.addText("first note", std::nullopt, std::nullopt, CaptureSource::manual, CaptureOrigin::quickNote,
                    at("2024-05-05T10:00:00Z"));
    writeFile(dir / "in/photo.png", "PNG bytes");
    library.addFile(dir / "in/photo.png", "image", std::nullopt, std::nullopt, at("2024-05-05T11:00:00Z"),
                    CaptureSource::manual, CaptureCategory::image, CaptureOrigin::dragDrop);
    writeFile(dir / "in/bundle/a.txt", "alpha");
    writeFile(dir / "in/bundle/.hidden", "hidden");
    writeFile(dir / "in/bundle/sub/b.txt", "beta");
    std::filesystem::create_symlink("../a.txt", dir / "in/bundle/sub/link");
    library.addFile(dir / "in/bundle", "folder", std::nullopt, std::nullopt, at("2024-05-05T12:00:00Z"),
                    CaptureSource::automatic, std::nullopt, CaptureOrigin::fileImport);
  }

  const Capture& bundle() const { return library.items().at(2); }
};

// The manifest text of a backup.
inline std::string manifestOf(const std::string& backup) {
  return readFile(backup + "/" + std::string(MaterialBackup::kManifestFileName));
}

// Replaces the manifest with `text` and writes its matching checksum, as a forger would.
inline void forgeManifest(const std::string& backup, const std::string& text) {
  const std::string manifest = backup + "/" + std::string(MaterialBackup::kManifestFileName);
  std::filesystem::remove(manifest);
  writeFile(manifest, text);
  const std::string sum = backup + "/" + std::string(MaterialBackup::kChecksumFileName);
  std::filesystem::remove(sum);
  writeFile(sum, MaterialBackup::Hasher().digestBytes(std::string_view(text)));
}

// Replaces the first occurrence of `from` in the manifest and re-signs it.
inline void editManifest(const std::string& backup, std::string_view from, std::string_view to) {
  std::string text = manifestOf(backup);
  const std::size_t at = text.find(from);
  ASSERT_NE(at, std::string::npos) << from << " not in " << text;
  text.replace(at, from.size(), to);
  forgeManifest(backup, text);
}

// The names in `folder` that start with `prefix`.
inline std::vector<std::string> namesStartingWith(const std::string& folder, std::string_view prefix) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    const std::string name = entry.path().filename();
    if (name.starts_with(prefix)) names.push_back(name);
  }
  return names;
}

// Nothing at `destination` and no staging folder beside it.
inline void expectNothingAt(const std::string& destination) {
  EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(destination))) << destination;
  EXPECT_TRUE(namesStartingWith(std::filesystem::path(destination).parent_path(), MaterialBackup::kStagingPrefix).empty())
      << "a staging folder was left next to " << destination;
}

// Runs `operation` and returns the Error it throws; fails the test when it succeeds.
template <typename Operation>
Error errorOf(Operation&& operation) {
  try {
    operation();
  } catch (const Error& error) {
    return error;
  }
  ADD_FAILURE() << "expected an error";
  return Error(ErrorDomain::application, -1, "no error");
}

}  // namespace stowpad::testing
