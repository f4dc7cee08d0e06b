// A server's opener hands out the library it opened last only while nothing it was
// read from has changed: every change below is seen by the very next opening, and
// the opening then gives what a fresh existing opening gives, errors included.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>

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

// The caches of these tests count timestamps as settled at once, so that the library
// is kept between openings.
TEST(RememberedLibraryTest, HandsOutTheSameLibraryWhileNothingChanged) {
  TempDir dir;
  makeLibrary(dir);
  LibraryOpeningCaches caches(std::chrono::nanoseconds(0));
  const auto first = Library::openShared(dir.path(), &caches);
  const auto second = Library::openShared(dir.path(), &caches);
  EXPECT_EQ(first, second);
  EXPECT_EQ(second->items().size(), 2u);
  // Another library through the same caches is opened afresh.
  TempDir other;
  makeLibrary(other);
  EXPECT_NE(Library::openShared(other.path(), &caches), first);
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
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    makeLibrary(dir);
    LibraryOpeningCaches caches(std::chrono::nanoseconds(0));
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

TEST(RememberedLibraryTest, KeepsNothingWhoseTimestampsAreNotSettled) {
  // With the real settling interval a library written just now is read afresh each time.
  TempDir dir;
  makeLibrary(dir);
  LibraryOpeningCaches caches;
  const auto first = Library::openShared(dir.path(), &caches);
  EXPECT_NE(Library::openShared(dir.path(), &caches), first);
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
