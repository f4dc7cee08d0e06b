// Descriptions of file errors name the full path of what failed; a refused name is
// quoted as given. The output written at the end of a command-line run.
#include <unistd.h>

#include <gtest/gtest.h>

#include <array>
#include <cerrno>
#include <sstream>

#include "stowpad/platform/error.hpp"
#include "stowpad/platform/file_system.hpp"
#include "stowpad/platform/standard_output.hpp"

namespace stowpad {
namespace {

// Asks the system directly, so the expected texts do not depend on the library's own path code.
// The check is an EXPECT because a fatal ASSERT cannot be used in a function that returns a value;
// on failure the zeroed buffer gives an empty string.
std::string currentFolder() {
  std::array<char, 4096> folder{};
  EXPECT_NE(::getcwd(folder.data(), folder.size()), nullptr);
  return folder.data();
}

TEST(ErrorDescriptionTest, FileErrorsNameTheFullPath) {
  const std::string here = currentFolder();
  // Relative paths are completed with the current folder and lose a leading "./"; absolute ones
  // stay as they are. The kind picks the wording, and an empty refused name drops the quotes.
  struct Case {
    FileErrorKind kind;
    std::string path;
    std::string description;
  } cases[] = {
      {FileErrorKind::readNoSuchFile, "/srv/lib/library.json",
       "The file \"/srv/lib/library.json\" couldn't be opened because there is no such file."},
      {FileErrorKind::readNoSuchFile, "lib/library.json",
       "The file \"" + here + "/lib/library.json\" couldn't be opened because there is no such file."},
      {FileErrorKind::readCorruptFile, "./a/b.json",
       "The file \"" + here + "/a/b.json\" couldn't be opened because it isn't in the correct format."},
      {FileErrorKind::writeFileExists, "/tmp/x/Photo.png",
       "The file \"/tmp/x/Photo.png\" couldn't be saved because a file with the same name already exists."},
      {FileErrorKind::readUnknown, "/tmp/x/fifo", "The file \"/tmp/x/fifo\" couldn't be opened."},
      // A refused name is not a place on disk: it stays as given.
      {FileErrorKind::writeInvalidFileName, "../escape", "The file name \"../escape\" is invalid."},
      {FileErrorKind::writeInvalidFileName, "", "The file name is invalid."},
  };
  for (const Case& c : cases) {
    const Error error = Error::file(c.kind, c.path);
    EXPECT_EQ(error.description(), c.description) << "path [" << c.path << "]";
    // Completing the path for the description must not change the kind that callers test for.
    EXPECT_TRUE(error.is(c.kind));
  }
}

TEST(ErrorDescriptionTest, PosixErrorsNameTheFullPath) {
  EXPECT_EQ(Error::posix(EACCES, "/srv/x").description(), "/srv/x: Permission denied");
  EXPECT_EQ(Error::posix(ENOTDIR, "rel/x").description(), currentFolder() + "/rel/x: Not a directory");
  // Without a path the text is the system's message alone, with no leading colon.
  EXPECT_EQ(Error::posix(EIO).description(), "Input/output error");
}

TEST(ErrorDescriptionTest, AMissingFileReadNamesItsFullPath) {
  // The read below gets the relative form of this path, so finding the full form proves that the
  // error completed it.
  const std::string missing = currentFolder() + "/no-such-folder-here/library.json";
  try {
    (void)fs::readFile("no-such-folder-here/library.json", 1024);
    FAIL() << "read a missing file";
  } catch (const Error& error) {
    // The quotes are part of the search, so a longer path that merely contains this one does not
    // match.
    EXPECT_NE(error.description().find("\"" + missing + "\""), std::string::npos) << error.description();
  }
}

TEST(StandardOutputTest, ReportsAFailedWriteAndNothingElse) {
  std::ostringstream fine;
  std::ostringstream err;
  fine << "answer\n";
  EXPECT_TRUE(finishStandardOutput(fine, "tool", err));
  EXPECT_EQ(err.str(), "");

  std::ostringstream broken;
  // The badbit stands for a write that failed earlier, without needing a full disk.
  broken.setstate(std::ios::badbit);
  // The reason in the message comes from errno, so it is set directly before the call.
  errno = ENOSPC;
  EXPECT_FALSE(finishStandardOutput(broken, "tool", err));
  // The exact comparison relies on err still being empty after the successful run above.
  EXPECT_EQ(err.str(), "tool: cannot write to standard output: No space left on device\n");
}

}  // namespace
}  // namespace stowpad
