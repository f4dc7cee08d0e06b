// Trash, deletion, export and library copies killed with SIGKILL at random moments:
// library.json must open afterwards, and every stored content that was not deleted
// on purpose must still exist somewhere: in place, or in a staging folder or the
// stand-in trash (files are moved out before the records are saved, so a kill in
// between leaves them in the staging folder).
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <random>
#include <set>
#include <thread>

#include <gtest/gtest.h>

#include "store_test_support.hpp"
#include "stowpad/store/library.hpp"
#include "support/library_records.hpp"

namespace stowpad {
namespace {

using testing::at;
using testing::TempDir;

constexpr int kKept = 12;       // may be trashed, exported, copied; never deleted
constexpr int kDeletable = 8;   // may be deleted

std::string contentFor(int index) { return "material " + std::to_string(index) + std::string(4000, 'x'); }

[[noreturn]] void workForever(const std::string& dir, const std::string& root) {
  try {
    Library library(root);
    for (int round = 0;; ++round) {
      std::vector<Capture> items = library.items();
      if (items.empty()) ::_exit(0);
      const Capture& pick = items[static_cast<std::size_t>(round) % items.size()];
      const bool deletable = pick.name.starts_with("delete");
      switch (round % 4) {
        case 0:
          library.exportMaterials({pick.id}, dir + "/out");
          break;
        case 1:
          if (!deletable) {
            library.moveToSystemTrash({pick.id}, [&](const std::string& folder) {
              const std::string to = dir + "/trash/" + std::filesystem::path(folder).filename().string();
              std::filesystem::rename(folder, to);
              return to;
            });
          }
          break;
        case 2:
          if (deletable) library.deletePermanently({pick.id});
          break;
        case 3:
          library.copyLibrary(dir + "/copies/" + std::to_string(round));
          break;
      }
    }
  } catch (...) {
    ::_exit(3);
  }
}

// The contents of every regular file below `folder`.
void collectContents(const std::string& folder, std::multiset<std::string>& found) {
  if (!std::filesystem::exists(folder)) return;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
    if (entry.is_regular_file() && !entry.is_symlink()) found.insert(testing::readFile(entry.path()));
  }
}

TEST(TrashCrashTest, OperationsKilledAnywhereLoseNoStoredFile) {
  std::mt19937 random(20240506);
  std::uniform_int_distribution<int> delayMicroseconds(0, 60'000);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  int kills = 0;
  for (; kills < 25 && std::chrono::steady_clock::now() < deadline; ++kills) {
    TempDir dir;
    const std::string root = dir / "library";
    std::filesystem::create_directories(dir / "out");
    std::filesystem::create_directories(dir / "trash");
    std::map<Uuid, std::string> contents;
    {
      Library library(root);
      for (int i = 0; i < kKept + kDeletable; ++i) {
        testing::writeText(dir / "source.bin", contentFor(i));
        library.addFile(dir / "source.bin", "file", std::nullopt, std::nullopt, at("2024-05-05T10:00:00Z"),
                        CaptureSource::manual, std::nullopt, std::nullopt);
        testing::records(library).back().name = (i < kKept ? "keep " : "delete ") + std::to_string(i);
      }
      library.save();
      contents = testing::storedContents(library);
    }
    std::filesystem::remove(dir / "source.bin");

    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) workForever(dir.path(), root);
    std::this_thread::sleep_for(std::chrono::microseconds(delayMicroseconds(random)));
    ::kill(child, SIGKILL);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);

    SCOPED_TRACE("after kill " + std::to_string(kills));
    ASSERT_NO_THROW(Library(root, Library::Opening::existing));
    const Library after(root, Library::Opening::existing);
    std::multiset<std::string> found;
    collectContents(root, found);
    collectContents(dir / "trash", found);
    for (int i = 0; i < kKept; ++i) EXPECT_GT(found.count(contentFor(i)), 0u) << "lost material " << i;
    for (const Capture& capture : after.items()) {
      EXPECT_GT(found.count(contents.at(capture.id)), 0u) << "lost the file of " << capture.name;
      // Where a record's file is in place, it is its own content.
      const std::string path = after.checkedOwnedURL(capture);
      if (std::filesystem::exists(path)) {
        EXPECT_EQ(testing::readFile(path), contents.at(capture.id));
      }
    }
  }
  EXPECT_GT(kills, 5);
}

}  // namespace
}  // namespace stowpad
