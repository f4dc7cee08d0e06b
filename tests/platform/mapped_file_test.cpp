// A mapped file: readFile's rules, and a file cut short while mapped reads as zeros
// and says so instead of crashing the process; bus errors elsewhere stay fatal.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "stowpad/platform/error.hpp"
#include "stowpad/platform/mapped_file.hpp"
#include "support/temp_dir.hpp"

namespace stowpad {
namespace {

using testing::TempDir;

// The stream is a temporary, so it is flushed and closed before the next statement maps the file.
void writeText(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

TEST(MappedFileTest, MapsWhatReadFileReadsAndRefusesWhatItRefuses) {
  TempDir dir;
  writeText(dir / "a.json", "[1,2,3]");
  writeText(dir / "empty", "");
  const fs::MappedFile file = fs::MappedFile::map(dir / "a.json", 100);
  EXPECT_EQ(file.view(), "[1,2,3]");
  EXPECT_FALSE(file.lostPages());
  // mmap itself refuses a length of zero, yet an empty file must still give an empty view.
  EXPECT_EQ(fs::MappedFile::map(dir / "empty", 100).view(), "");

  std::filesystem::create_symlink(dir / "a.json", dir / "link");
  std::filesystem::create_directory(dir / "folder");
  ::mkfifo((dir / "fifo").c_str(), 0600);
  // The last entry asks for a.json with a limit of 6, one byte less than its 7. The fifo has no
  // writer, so an ordinary blocking open for reading would hang here instead of failing.
  const struct {
    std::string path;
    std::uint64_t maxSize;
    std::int64_t code;
  } refused[] = {
      {dir / "missing", 100, static_cast<std::int64_t>(FileErrorKind::readNoSuchFile)},
      {dir / "link", 100, static_cast<std::int64_t>(FileErrorKind::readUnknown)},
      {dir / "folder", 100, static_cast<std::int64_t>(FileErrorKind::readUnknown)},
      {dir / "fifo", 100, static_cast<std::int64_t>(FileErrorKind::readUnknown)},
      {dir / "a.json", 6, 263},
  };
  for (const auto& c : refused) {
    // Caught by hand because the error's code is compared, not just its type.
    try {
      fs::MappedFile::map(c.path, c.maxSize);
      ADD_FAILURE() << "mapped " << c.path;
    } catch (const Error& error) {
      EXPECT_EQ(error.code(), c.code) << c.path << ": " << error.description();
    }
  }
}

TEST(MappedFileTest, AFileCutShortReadsAsZerosAndSaysSo) {
  TempDir dir;
  const std::string path = dir / "library.json";
  const std::size_t page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
  writeText(path, std::string(3 * page, 'x'));
  const fs::MappedFile file = fs::MappedFile::map(path, 1u << 20);
  const fs::MappedFile other = fs::MappedFile::map(path, 1u << 20);
  // Half of the first page remains, so that page can still be read, while the second and third lie
  // wholly past the end and raise a bus error when touched.
  std::filesystem::resize_file(path, page / 2);

  const std::string_view bytes = file.view();
  EXPECT_EQ(bytes[0], 'x');
  // Has to be asked before the next read: cutting the file loses nothing for the mapping until a
  // missing page is touched.
  EXPECT_FALSE(file.lostPages());
  EXPECT_EQ(bytes[2 * page + 5], '\0');  // past the new end: a lost page
  EXPECT_TRUE(file.lostPages());
  EXPECT_FALSE(other.lostPages()) << "only the mapping that lost a page says so";
  EXPECT_EQ(bytes[page + 1], '\0');
  const Error error = file.changedWhileRead();
  EXPECT_TRUE(error.is(FileErrorKind::readCorruptFile));
  EXPECT_EQ(error.description(), "The file \"" + path + "\" couldn't be read because it was cut short while it was being read.");
}

TEST(MappedFileTest, BusErrorsOutsideMappedFilesStayFatal) {
  TempDir dir;
  writeText(dir / "a", "abc");
  const fs::MappedFile file = fs::MappedFile::map(dir / "a", 100);  // the guard is installed
  // Death by a signal and an exit with a nonzero status both count; only a normal, successful exit
  // fails the test.
  const auto died = [](int status) { return WIFSIGNALED(status) || (WIFEXITED(status) && WEXITSTATUS(status) != 0); };
  // The signal is raised in a child process, so the test program itself survives. It belongs to no
  // mapped address, so the guard must let it kill the process.
  EXPECT_EXIT(::raise(SIGBUS), died, "");
}

}  // namespace
}  // namespace stowpad
