// A server's opener hands out the library it opened last only while nothing it was
// read from has changed: every change below is seen by the very next opening, and
// the opening then gives what a fresh existing opening gives, errors included.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>

#include "core/store/reading/library_opening_state.hpp"
#include "stowpad/platform/error.hpp"
#include "stowpad/platform/file_system.hpp"
#include "stowpad/store/library.hpp"
#include "support/library_records.hpp"
#include "support/temp_dir.hpp"

namespace stowpad {
namespace {

using testing::readFile;
using testing::TempDir;
using testing::writeFile;
namespace stdfs = std::filesystem;

const std::string kId1 = "6F1C2D3E-0000-4000-8000-000000000001";
const std::string kId2 = "6F1C2D3E-0000-4000-8000-000000000002";

std::string record(const std::string& id, const std::string& name, const std::string& file,
                   const std::string& extra = "") {
  return R"({"id":")" + id + R"(","name":")" + name + R"(","kind":"image","date":1,"file":")" + file +
         R"(","archived":false,"trashed":false)" + extra + "}";
}

// Two records: one in Originals, one in a box folder of its own.
std::string twoRecords(const std::string& firstName) {
  return "[" + record(kId1, firstName, "a.png") + "," +
         record(kId2, "second", "b.png", R"(,"storagePath":"Box\/b.png")") + "]";
}

void makeLibrary(const TempDir& dir) {
  writeFile(dir / "Originals/a.png", "a");
  writeFile(dir / "Box/b.png", "b");
  writeFile(dir / "library.json", twoRecords("first"));
}

// Replaces a file's bytes in place (same inode), then puts its modification time back.
void overwriteInPlace(const std::string& path, const std::string& bytes) {
  struct stat before {};
  ASSERT_EQ(::stat(path.c_str(), &before), 0);
  const int fd = ::open(path.c_str(), O_WRONLY | O_TRUNC);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  const timespec times[2] = {before.st_atim, before.st_mtim};
  ASSERT_EQ(::futimens(fd, times), 0);
  ::close(fd);
}

// The outcome of an opening as text: the records' names, or the error.
std::string outcome(const std::function<std::shared_ptr<const Library>()>& open) {
  try {
    std::string names;
    const auto library = open();
    for (const Capture& capture : library->items()) names += capture.name + ";";
    return names;
  } catch (const Error& error) {
    return "error " + std::to_string(static_cast<int>(error.domain())) + "/" + std::to_string(error.code()) + ": " +
           error.description();
  }
}

// The library is kept by inotify watches, or without them by timestamps: every
// test below holds for both.
struct Mode {
  const char* name;
  std::size_t maxWatches;
};
const Mode kModes[] = {{"watched", LibraryOpeningCaches::kDefaultMaxWatches}, {"by timestamps", 0}};

bool watched(LibraryOpeningCaches& caches) { return caches.state().remembered.watched(); }

// The caches of these tests count timestamps as settled at once, so that the library
// is kept between openings also without watches.
TEST(RememberedLibraryTest, HandsOutTheSameLibraryWhileNothingChanged) {
  for (const Mode& mode : kModes) {
    SCOPED_TRACE(mode.name);
    TempDir dir;
    makeLibrary(dir);
    LibraryOpeningCaches caches(std::chrono::nanoseconds(0), mode.maxWatches);
    const auto first = Library::openShared(dir.path(), &caches);
    EXPECT_EQ(watched(caches), mode.maxWatches > 0);
    const auto second = Library::openShared(dir.path(), &caches);
    EXPECT_EQ(first, second);
    EXPECT_EQ(second->items().size(), 2u);
    // Another library through the same caches is opened afresh.
    TempDir other;
    makeLibrary(other);
    EXPECT_NE(Library::openShared(other.path(), &caches), first);
  }
}

TEST(RememberedLibraryTest, EveryChangeIsSeenByTheNextOpening) {
  struct Case {
    const char* name;
    std::function<void(const TempDir&)> change;
  };
  const Case cases[] = {
      {"a save of the same size", [](const TempDir& dir) {
         Library library(dir.path());
         testing::records(library)[0].name = "FIRST";
         library.save();
       }},
      {"library.json rewritten in place, same size and modification time",
       [](const TempDir& dir) { overwriteInPlace(dir / "library.json", twoRecords("FIRST")); }},
      {"library.json replaced by a broken one", [](const TempDir& dir) {
         writeFile(dir / "new.json", twoRecords("first").substr(1));
         stdfs::rename(dir / "new.json", dir / "library.json");
       }},
      {"library.json broken in place, same size and modification time", [](const TempDir& dir) {
         std::string broken = twoRecords("first");
         broken[0] = '{';
         overwriteInPlace(dir / "library.json", broken);
       }},
      {"a link planted in Originals", [](const TempDir& dir) {
         stdfs::remove(dir / "Originals/a.png");
         stdfs::create_symlink("/etc/passwd", dir / "Originals/a.png");
       }},
      {"a box folder replaced by a link", [](const TempDir& dir) {
         stdfs::rename(dir / "Box", dir / "Elsewhere");
         stdfs::create_directory_symlink(dir / "Elsewhere", dir / "Box");
       }},
      {"library.json replaced by a link", [](const TempDir& dir) {
         stdfs::rename(dir / "library.json", dir / "real.json");
         stdfs::create_symlink(dir / "real.json", dir / "library.json");
       }},
      {"the box layout marker made a link", [](const TempDir& dir) {
         stdfs::create_symlink(dir / "library.json", dir / ".box-layout");
       }},
      {"library.json removed", [](const TempDir& dir) { stdfs::remove(dir / "library.json"); }},
  };
  for (const Mode& mode : kModes) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(mode.name) + ": " + c.name);
      TempDir dir;
      makeLibrary(dir);
      LibraryOpeningCaches caches(std::chrono::nanoseconds(0), mode.maxWatches);
      const auto kept = Library::openShared(dir.path(), &caches);
      ASSERT_EQ(Library::openShared(dir.path(), &caches), kept);
      c.change(dir);
      const std::string fresh = outcome([&] { return std::make_shared<const Library>(Library(dir.path(), Library::Opening::existing)); });
      EXPECT_EQ(outcome([&] { return Library::openShared(dir.path(), &caches); }), fresh);
      // Also the opening after that one.
      EXPECT_EQ(outcome([&] { return Library::openShared(dir.path(), &caches); }), fresh);
      EXPECT_NE(fresh, "first;second;");
    }
  }
}

TEST(RememberedLibraryTest, TheWatchesAloneSeeChangesOfTheFoldersChecked) {
  // With watches only the root's and library.json's facts are compared on reuse: a
  // change below the root is seen by its watch. None of these changes what an
  // opening finds, but each must cost a fresh opening.
  struct Case {
    const char* name;
    std::function<void(const TempDir&)> change;
  };
  const Case cases[] = {
      {"a new library.json renamed into the root", [](const TempDir& dir) {
         writeFile(dir / "new.json", twoRecords("first"));
         stdfs::rename(dir / "new.json", dir / "library.json");
       }},
      {"library.json written in place with the same bytes and times",
       [](const TempDir& dir) { overwriteInPlace(dir / "library.json", twoRecords("first")); }},
      {"a file added to a box folder", [](const TempDir& dir) { writeFile(dir / "Box/c.png", "c"); }},
      {"a file removed from Originals", [](const TempDir& dir) { stdfs::remove(dir / "Originals/a.png"); }},
      {"a box folder re-permissioned", [](const TempDir& dir) {
         stdfs::permissions(dir / "Box", stdfs::perms::owner_all);
       }},
      {"the root renamed away and back", [](const TempDir& dir) {
         stdfs::rename(dir.path(), dir.path() + "-away");
         stdfs::rename(dir.path() + "-away", dir.path());
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    makeLibrary(dir);
    LibraryOpeningCaches caches(std::chrono::nanoseconds(0));
    const auto kept = Library::openShared(dir.path(), &caches);
    ASSERT_TRUE(watched(caches));
    ASSERT_EQ(Library::openShared(dir.path(), &caches), kept);
    c.change(dir);
    const auto fresh = Library::openShared(dir.path(), &caches);
    EXPECT_NE(fresh, kept);
    EXPECT_EQ(outcome([&] { return fresh; }), "first;second;");
    EXPECT_EQ(Library::openShared(dir.path(), &caches), fresh);
  }
}

TEST(RememberedLibraryTest, WhatNoWatchSeesIsComparedOnEachReuse) {
  // The root is reached through a link and a folder above it; both can change
  // without an event on any watch.
  struct Case {
    const char* name;
    std::function<void(const TempDir&)> change;
  };
  const Case cases[] = {
      {"the link to the root pointed at a copy", [](const TempDir& top) {
         stdfs::copy(top / "above/root", top / "copy", stdfs::copy_options::recursive);
         stdfs::remove(top / "link");
         stdfs::create_directory_symlink(top / "copy", top / "link");
       }},
      {"the folder above the root replaced by one holding a copy", [](const TempDir& top) {
         stdfs::rename(top / "above", top / "old");
         stdfs::copy(top / "old", top / "above", stdfs::copy_options::recursive);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir top;
    TempDir dir;
    makeLibrary(dir);
    stdfs::create_directory(top / "above");
    stdfs::copy(dir.path(), top / "above/root", stdfs::copy_options::recursive);
    stdfs::create_directory_symlink(top / "above/root", top / "link");
    LibraryOpeningCaches caches(std::chrono::nanoseconds(0));
    const auto kept = Library::openShared(top / "link", &caches);
    ASSERT_TRUE(watched(caches));
    ASSERT_EQ(Library::openShared(top / "link", &caches), kept);
    c.change(top);
    EXPECT_NE(Library::openShared(top / "link", &caches), kept);
  }
}

TEST(RememberedLibraryTest, AChangeMadeWhileTheLibraryIsReadIsSeen) {
  // The steps of Library::openShared, with a change between the opening and the
  // moment its library is remembered: the watches were set before it read anything.
  TempDir dir;
  makeLibrary(dir);
  LibraryOpeningCaches caches(std::chrono::nanoseconds(0));
  LibraryOpeningCaches::State& state = caches.state();
  const std::string root = fs::absolutePath(dir.path());
  RememberedLibrary::Start start = state.remembered.begin(root);
  state.observing.emplace();
  state.observing->watch = start.watch.get();
  const auto library = std::make_shared<const Library>(dir.path(), Library::Opening::existing, &caches);
  writeFile(dir / "Box/c.png", "c");
  state.remembered.remember(root, std::move(start), std::move(*state.observing), library);
  state.observing.reset();
  ASSERT_TRUE(state.remembered.watched());
  EXPECT_EQ(state.remembered.reuse(root), nullptr);
  EXPECT_NE(Library::openShared(dir.path(), &caches), library);
}

TEST(RememberedLibraryTest, ALargeLibraryIsWatchedWhileItsFolderIsListedAside) {
  // Above a megabyte of library.json, Originals is listed on a helper thread while
  // the records are decoded: that thread sets its watch.
  TempDir dir;
  std::string records = "[";
  constexpr int kCount = 6000;
  for (int i = 0; i < kCount; ++i) {
    char id[37];
    std::snprintf(id, sizeof id, "6F1C2D3E-0000-4000-8000-%012d", i);
    const std::string file = "f" + std::to_string(i) + ".png";
    writeFile(dir / ("Originals/" + file), "x");
    if (i > 0) records += ',';
    records += record(id, "a name long enough to make the file large " + std::to_string(i), file);
  }
  writeFile(dir / "library.json", records + "]");
  ASSERT_GT(stdfs::file_size(dir / "library.json"), 1u << 20);
  LibraryOpeningCaches caches(std::chrono::nanoseconds(0));
  const auto kept = Library::openShared(dir.path(), &caches);
  ASSERT_EQ(kept->items().size(), static_cast<std::size_t>(kCount));
  ASSERT_TRUE(watched(caches));
  ASSERT_EQ(Library::openShared(dir.path(), &caches), kept);
  stdfs::remove(dir / "Originals/f7.png");
  ASSERT_EQ(::symlink("/etc/hostname", (dir / "Originals/f7.png").c_str()), 0);
  EXPECT_NE(outcome([&] { return Library::openShared(dir.path(), &caches); }).find("error"), std::string::npos);
}

TEST(RememberedLibraryTest, ALibraryJustWrittenIsKeptWhileWatched) {
  // Watches were set before anything was read: no settling interval is needed.
  TempDir dir;
  makeLibrary(dir);
  LibraryOpeningCaches caches;
  const auto first = Library::openShared(dir.path(), &caches);
  ASSERT_TRUE(watched(caches));
  EXPECT_EQ(Library::openShared(dir.path(), &caches), first);
}

TEST(RememberedLibraryTest, WithoutEveryWatchTimestampsDecideAndMustBeSettled) {
  // The root, library.json, Originals and Box take four watches: with fewer, the
  // library is kept by timestamps, and one written just now not at all.
  for (const std::size_t limit : {0, 1, 2, 3, 4}) {
    SCOPED_TRACE(limit);
    TempDir dir;
    makeLibrary(dir);
    LibraryOpeningCaches caches(std::chrono::seconds(2), limit);
    const auto first = Library::openShared(dir.path(), &caches);
    EXPECT_EQ(Library::openShared(dir.path(), &caches) == first, limit == 4);
    LibraryOpeningCaches settledAtOnce(std::chrono::nanoseconds(0), limit);
    const auto kept = Library::openShared(dir.path(), &settledAtOnce);
    EXPECT_EQ(watched(settledAtOnce), limit == 4);
    EXPECT_EQ(Library::openShared(dir.path(), &settledAtOnce), kept);
  }
}

TEST(RememberedLibraryTest, AFailedOpeningIsNeverKept) {
  TempDir dir;
  makeLibrary(dir);
  writeFile(dir / "library.json", "[");
  LibraryOpeningCaches caches(std::chrono::nanoseconds(0));
  for (int i = 0; i < 2; ++i) EXPECT_THROW(Library::openShared(dir.path(), &caches), Error);
  writeFile(dir / "library.json", twoRecords("first"));
  EXPECT_EQ(outcome([&] { return Library::openShared(dir.path(), &caches); }), "first;second;");
}

}  // namespace
}  // namespace stowpad
