// Running out of memory: the answers say what ran out, never "std::bad_alloc". This
// executable replaces the global allocation functions so that a test can make every
// allocation above a size fail.
#include <atomic>
#include <cstdlib>
#include <new>
#include <sstream>

#include <gtest/gtest.h>

#include "stowpad/agent/capture_agent.hpp"
#include "stowpad/platform/error.hpp"
#include "stowpad/store/library.hpp"
#include "support/library_records.hpp"
#include "support/temp_dir.hpp"

namespace {

// Allocations larger than this fail while it is not zero.
std::atomic<std::size_t> gFailAbove{0};

// Backs the plain forms of new. The limit is read once, so both parts of the test see the same
// value even if another thread changes it.
void* allocate(std::size_t size) {
  const std::size_t limit = gFailAbove.load(std::memory_order_relaxed);
  if (limit != 0 && size > limit) throw std::bad_alloc();
  // malloc(0) may return null, which would look like a lack of memory; new must return a valid
  // pointer for size 0.
  if (void* memory = std::malloc(size == 0 ? 1 : size)) return memory;
  throw std::bad_alloc();
}

// The limit applies to the size asked for, before it is rounded up.
void* allocate(std::size_t size, std::align_val_t alignment) {
  const std::size_t limit = gFailAbove.load(std::memory_order_relaxed);
  if (limit != 0 && size > limit) throw std::bad_alloc();
  const auto align = static_cast<std::size_t>(alignment);
  // aligned_alloc is given a multiple of the alignment: 100 bytes at 64 become (100 + 63) / 64 *
  // 64 = 128.
  if (void* memory = std::aligned_alloc(align, (size + align - 1) / align * align)) return memory;
  throw std::bad_alloc();
}

}  // namespace

// These replacements serve the whole executable, the standard library and the test framework
// included. They belong together: memory from any form of new here has to be released by free().
void* operator new(std::size_t size) { return allocate(size); }
void* operator new[](std::size_t size) { return allocate(size); }
void* operator new(std::size_t size, std::align_val_t alignment) { return allocate(size, alignment); }
void* operator new[](std::size_t size, std::align_val_t alignment) { return allocate(size, alignment); }
// The nothrow forms report failure as null, so the exception from allocate() must not get out;
// from a noexcept function it would end the program.
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  try {
    return allocate(size);
  } catch (...) {
    return nullptr;
  }
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
  try {
    return allocate(size);
  } catch (...) {
    return nullptr;
  }
}
// free() takes memory from malloc and aligned_alloc alike, so sizes and alignments can be ignored
// in all the forms below.
void operator delete(void* memory) noexcept { std::free(memory); }
void operator delete[](void* memory) noexcept { std::free(memory); }
void operator delete(void* memory, std::size_t) noexcept { std::free(memory); }
void operator delete[](void* memory, std::size_t) noexcept { std::free(memory); }
void operator delete(void* memory, std::align_val_t) noexcept { std::free(memory); }
void operator delete[](void* memory, std::align_val_t) noexcept { std::free(memory); }
void operator delete(void* memory, std::size_t, std::align_val_t) noexcept { std::free(memory); }
void operator delete[](void* memory, std::size_t, std::align_val_t) noexcept { std::free(memory); }

namespace stowpad {
namespace {

using testing::TempDir;

// While it lives, allocations above `bytes` fail.
class MemoryLimit {
 public:
  // The limit holds for every thread of the process. Limits must not be nested: the destructor
  // sets zero, not the value before, so the end of an inner one would lift the outer one too.
  explicit MemoryLimit(std::size_t bytes) { gFailAbove = bytes; }
  // A copy would lift the limit when it is destroyed, while the original still lives.
  MemoryLimit(const MemoryLimit&) = delete;
  MemoryLimit& operator=(const MemoryLimit&) = delete;
  ~MemoryLimit() { gFailAbove = 0; }
};

class OutOfMemoryTest : public ::testing::Test {
 protected:
  // Saves the library while no limit is set. The 3000 file names alone, 36 characters of id and
  // ".txt", come to 120,000 bytes, well above the 65,536 that the tests allow in one piece.
  OutOfMemoryTest() {
    Library library(root);
    for (int i = 0; i < 3000; ++i) {
      testing::records(library).emplace_back("note " + std::to_string(i), "text", Uuid::random().string() + ".txt",
                                   std::string("words"), Timestamp{0}, std::nullopt, std::nullopt,
                                   CaptureSource::manual, CaptureCategory::text, std::nullopt);
    }
    library.save();
  }

  // The callback refers to the fixture and must not outlive it.
  CaptureAgent::ReadLibrary opener() {
    return [this](LibraryOpeningCaches* caches) {
      return std::make_shared<const Library>(Library(root, Library::Opening::existing, caches));
    };
  }

  TempDir dir;
  // Uses `dir`, so it has to be declared after it.
  std::string root = dir / "library";
};

TEST_F(OutOfMemoryTest, OpeningALibrarySaysWhatRanOut) {
  // Stands outside the try block, so it is still in force in the handler. Small allocations go on
  // working, which lets the error message itself be built.
  const MemoryLimit limit(64 * 1024);
  try {
    Library(root, Library::Opening::existing);
    FAIL() << "opened with too little memory";
  } catch (const Error& error) {
    EXPECT_TRUE(error.is(ErrorDomain::posix, ENOMEM));
    EXPECT_TRUE(error.description().starts_with("Not enough memory to ")) << error.description();
    EXPECT_NE(error.description().find("library.json"), std::string::npos) << error.description();
  }
}

TEST_F(OutOfMemoryTest, ToolAnswersAndCommandLinesSayWhatRanOut) {
  std::istringstream in(
      R"({"jsonrpc":"2.0","id":1,"method":"tools/call","params":{"name":"search_captures","arguments":{}}})"
      "\n");
  // Declared outside the limited block, so the results are read only after the limit is lifted.
  std::ostringstream out;
  std::ostringstream err;
  {
    const MemoryLimit limit(64 * 1024);
    // The server turns the failure into a tool answer marked as an error; the command line run
    // after it reports the same on its error stream with status 1.
    CaptureAgent::serve(opener(), in, out);
    std::istringstream none;
    EXPECT_EQ(CaptureAgent::run({"list"}, std::nullopt, opener(), {none, out, err}), 1);
  }
  const std::string answer = out.str();
  EXPECT_NE(answer.find("\"isError\":true"), std::string::npos) << answer;
  EXPECT_NE(answer.find("Not enough memory to "), std::string::npos) << answer;
  EXPECT_EQ(answer.find("bad_alloc"), std::string::npos) << answer;
  EXPECT_TRUE(err.str().starts_with("Not enough memory to ")) << err.str();
  // Given a number, the message tells the library's size; without one, the library could not even
  // be opened and the message says so.
  EXPECT_EQ(CaptureAgent::outOfMemory("search_captures", 12),
            "Not enough memory to answer search_captures over a library of 12 records.");
  EXPECT_EQ(CaptureAgent::outOfMemory("get_capture", std::nullopt),
            "Not enough memory to open the library for get_capture.");
}

// The command line names the command the user typed; the tool names of the MCP
// server are no words of the command line.
TEST_F(OutOfMemoryTest, CommandLineMessagesNameTheCommand) {
  const CaptureAgent::ReadIndex index = [this](LibraryIndex::Texts texts) {
    return std::make_shared<const LibraryIndex>(LibraryIndex::readExisting(root, texts));
  };
  const struct {
    std::vector<std::string> arguments;
    std::string command;
  } cases[] = {
      {{"list"}, "stowpad list"},
      {{"search", "note"}, "stowpad search"},
      {{"get", "A0000000-0000-4000-8000-000000000001"}, "stowpad get"},
  };
  for (const auto& [arguments, command] : cases) {
    // Each command runs once over the full library and once over the index, as the two fail at
    // different points.
    for (const bool withIndex : {false, true}) {
      std::istringstream none;
      std::ostringstream out;
      std::ostringstream err;
      int status = 0;
      {
        // The limit covers only the run, so that collecting and comparing the messages has all the
        // memory it needs.
        const MemoryLimit limit(64 * 1024);
        status = CaptureAgent::run(arguments, std::nullopt, opener(), {none, out, err},
                                   withIndex ? index : CaptureAgent::ReadIndex());
      }
      const std::string message = err.str();
      SCOPED_TRACE(command + (withIndex ? " (index)" : " (library)"));
      EXPECT_EQ(status, 1);
      EXPECT_TRUE(message.starts_with("Not enough memory to ")) << message;
      // Opened whole, the library itself says that library.json did not fit.
      if (withIndex) {
        EXPECT_NE(message.find(command), std::string::npos) << message;
      }
      // One pattern that covers both tool names, search_captures and get_capture.
      EXPECT_EQ(message.find("_capture"), std::string::npos) << message;
      EXPECT_EQ(out.str(), "");
    }
  }
}

}  // namespace
}  // namespace stowpad
