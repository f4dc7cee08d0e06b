// The watch of an opening: every change of a watched folder's entries or of a
// watched file is in the queue when the call that made it returns; reads are not;
// a full queue, a mount and a watch that cannot be set are told apart.
#include "core/store/reading/change_watch.hpp"

#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>

#include "support/temp_dir.hpp"

namespace stowpad {
namespace {

using testing::TempDir;
using testing::writeFile;
namespace stdfs = std::filesystem;
using Kind = ChangeWatch::Kind;

// A folder with library.json and a subfolder holding a file and a second link to
// library.json; the folder and library.json watched.
struct Watched {
  TempDir dir;
  ChangeWatch watch{16};
  Watched() {
    writeFile(dir / "library.json", "[]");
    writeFile(dir / "Box/b.png", "b");
    stdfs::create_hard_link(dir / "library.json", dir / "Box/twin.json");
    EXPECT_TRUE(watch.add(dir.path(), Kind::folder));
    EXPECT_TRUE(watch.add(dir / "library.json", Kind::file));
  }
};

std::size_t openDescriptors() {
  std::size_t count = 0;
  for ([[maybe_unused]] const auto& entry : stdfs::directory_iterator("/proc/self/fd")) ++count;
  return count;
}

TEST(ChangeWatchTest, ReadingLeavesTheQueueEmpty) {
  Watched w;
  EXPECT_FALSE(w.watch.drain().anything);
  // What an opening does: stat, open, list, read.
  struct stat facts {};
  ASSERT_EQ(::stat((w.dir / "library.json").c_str(), &facts), 0);
  std::ifstream(w.dir / "library.json").get();
  for ([[maybe_unused]] const auto& entry : stdfs::directory_iterator(w.dir.path())) {}
  const int folder = ::open(w.dir.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(folder, 0);
  ::close(folder);
  EXPECT_FALSE(w.watch.drain().anything);
  EXPECT_TRUE(w.watch.covers(w.dir.path()));
  EXPECT_FALSE(w.watch.covers(w.dir / "Box"));
}

TEST(ChangeWatchTest, EveryChangeIsQueuedByTheCallThatMadeIt) {
  struct Case {
    const char* name;
    std::function<void(const TempDir&)> change;
  };
  const Case cases[] = {
      {"a file added", [](const TempDir& dir) { writeFile(dir / "new.png", "n"); }},
      {"a folder removed", [](const TempDir& dir) { stdfs::remove_all(dir / "Box"); }},
      {"a folder renamed", [](const TempDir& dir) { stdfs::rename(dir / "Box", dir / "Other"); }},
      {"a folder re-permissioned",
       [](const TempDir& dir) { stdfs::permissions(dir / "Box", stdfs::perms::owner_all); }},
      {"a new library.json renamed in",
       [](const TempDir& dir) {
         writeFile(dir / "Box/new.json", "[]");
         stdfs::rename(dir / "Box/new.json", dir / "library.json");
       }},
      {"library.json written in place",
       [](const TempDir& dir) {
         std::ofstream(dir / "library.json", std::ios::in | std::ios::out | std::ios::binary) << "[ ";
       }},
      {"library.json written through another link",
       [](const TempDir& dir) {
         std::ofstream(dir / "Box/twin.json", std::ios::in | std::ios::out | std::ios::binary) << "[ ";
       }},
      {"the watched folder itself renamed",
       [](const TempDir& dir) {
         stdfs::rename(dir.path(), dir.path() + "-moved");
         stdfs::rename(dir.path() + "-moved", dir.path());
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Watched w;
    c.change(w.dir);
    const ChangeWatch::Seen seen = w.watch.drain();
    EXPECT_TRUE(seen.anything);
    EXPECT_FALSE(seen.overflow);
  }
}

TEST(ChangeWatchTest, AWatchThatCannotBeSetCoversNothing) {
  TempDir dir;
  writeFile(dir / "file", "f");
  stdfs::create_directory(dir / "real");
  stdfs::create_directory_symlink(dir / "real", dir / "link");
  ChangeWatch watch(2);
  EXPECT_FALSE(watch.add(dir / "missing", Kind::folder));
  EXPECT_FALSE(watch.add(dir / "file", Kind::folder));  // not a folder
  EXPECT_FALSE(watch.add(dir / "link", Kind::folder));  // links are not followed
  EXPECT_TRUE(watch.add(dir.path(), Kind::folder));
  EXPECT_TRUE(watch.add(dir / "real", Kind::folder));
  EXPECT_FALSE(watch.add(dir / "file", Kind::file));   // beyond the limit
  EXPECT_TRUE(watch.add(dir / "real", Kind::folder));  // already watched
  EXPECT_EQ(watch.size(), 2u);
  for (const char* name : {"missing", "file", "link"}) EXPECT_FALSE(watch.covers(dir / name)) << name;
  // A file system that changes without telling inotify: /proc stands in for a network one.
  ChangeWatch other(4);
  EXPECT_FALSE(other.add("/proc/1", Kind::folder));
  EXPECT_FALSE(other.covers("/proc/1"));
  ChangeWatch none(0);
  EXPECT_FALSE(none.add(dir.path(), Kind::folder));
}

TEST(ChangeWatchTest, AFullQueueCountsAsChange) {
  Watched w;
  std::ifstream limit("/proc/sys/fs/inotify/max_queued_events");
  std::size_t queued = 16384;
  limit >> queued;
  ASSERT_LT(queued, 1u << 20) << "a queue this long takes too many files to fill";
  // Two events per file: more than the queue holds.
  for (std::size_t i = 0; i < queued / 2 + 16; ++i) {
    const std::string path = w.dir / ("f" + std::to_string(i));
    ::close(::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600));
    ::unlink(path.c_str());
  }
  const ChangeWatch::Seen seen = w.watch.drain();
  EXPECT_TRUE(seen.anything);
  EXPECT_TRUE(seen.overflow);
  // Drained: nothing new since.
  EXPECT_FALSE(w.watch.drain().anything);
}

TEST(ChangeWatchTest, AMountOverAWatchedFolderCountsAsChange) {
  // In a mount namespace of this process alone, so that no other test sees the mount.
  if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
    GTEST_SKIP() << "no mount namespace of our own here";
  }
  Watched w;
  ASSERT_EQ(::mount("none", (w.dir / "Box").c_str(), "tmpfs", 0, nullptr), 0);
  EXPECT_TRUE(w.watch.drain().anything);
  ::umount((w.dir / "Box").c_str());
}

TEST(ChangeWatchTest, ReleasesItsDescriptorsAndKeepsThemFromChildren) {
  TempDir dir;
  const std::size_t before = openDescriptors();
  {
    ChangeWatch watch(4);
    ASSERT_TRUE(watch.available());
    EXPECT_TRUE(watch.add(dir.path(), Kind::folder));
    EXPECT_GT(openDescriptors(), before);
    for (const auto& entry : stdfs::directory_iterator("/proc/self/fd")) {
      const int fd = std::stoi(entry.path().filename().string());
      std::error_code closed;  // the listing's own descriptor is gone by now
      const std::string target = stdfs::read_symlink(entry.path(), closed).string();
      if (target.find("inotify") != std::string::npos || target.find("mountinfo") != std::string::npos) {
        EXPECT_NE(::fcntl(fd, F_GETFD) & FD_CLOEXEC, 0) << target;
      }
    }
  }
  EXPECT_EQ(openDescriptors(), before);
}

}  // namespace
}  // namespace stowpad
