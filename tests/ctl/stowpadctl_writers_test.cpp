// Several stowpadctl writers at once, with readers alongside: every operation that
// answered success is in library.json, every record's stored file exists, and no
// reader ever failed.
#include <atomic>
#include <map>
#include <mutex>
#include <random>
#include <set>
#include <thread>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "stowpad/platform/json.hpp"
#include "stowpad/store/library.hpp"
#include "support/process.hpp"
#include "support/temp_dir.hpp"

namespace stowpad {
namespace {

using testing::ProcessOutcome;
using testing::runProcess;
using testing::TempDir;

constexpr int kWriters = 4;
constexpr int kOperationsPerWriter = 100;
// The readers keep pace with the writers' operations, not with the clock: a slow or
// loaded machine runs the same test, only longer. One `stowpad list` per so many
// operations, one opening in this process per so many.
constexpr int kOperationsPerList = 8;
constexpr int kOperationsPerOpening = 2;

// What the writers were told, to hold library.json against afterwards.
struct Promises {
  std::mutex mutex;
  std::map<Uuid, std::string> added;  // id -> content of the stored file
  std::set<Uuid> favorites;
  std::set<Uuid> batches;
  bool switched = false;  // a named-boxes command succeeded
  std::vector<std::string> failures;
  std::atomic<int> done{0};  // operations finished, by all writers
};

class WritersTest : public ::testing::Test {
 protected:
  // Leak checks at each of the hundreds of exits would only slow this test down; the
  // other stowpadctl tests keep them.
  ProcessOutcome ctl(std::vector<std::string> arguments) {
    arguments.insert(arguments.begin(), {STOWPADCTL_PATH, "--library", root, "--tz", "UTC"});
    return runProcess(std::move(arguments), dir.path(), {{"ASAN_OPTIONS", "detect_leaks=0"}});
  }

  // One writer: a seeded mix of operations on its own materials and on the library.
  void write(int writer, bool namedBoxes, Promises& promises) {
    std::mt19937 random(static_cast<unsigned>(1000 + writer));
    std::vector<Uuid> mine;
    for (int i = 0; i < kOperationsPerWriter; ++i) {
      const int day = 1 + static_cast<int>(random() % 4);
      const std::string now = fmt::format("2024-05-{:02}T10:00:00Z", day);
      const int pick = static_cast<int>(random() % 12);
      std::vector<std::string> arguments{"--now", now};
      std::string content;
      enum { add, archive, rollover, favorite, other } kind = other;
      if (pick < 4) {
        content = fmt::format("note {} of writer {}", i, writer);
        arguments.insert(arguments.end(), {"add-text", content});
        kind = add;
      } else if (pick < 7) {
        content = fmt::format("file {} of writer {}\n", i, writer);
        const std::string source = fmt::format("{}/source-{}-{}.txt", dir.path(), writer, i);
        testing::writeFile(source, content);
        arguments.insert(arguments.end(), {"add-file", source, "--kind", "file"});
        kind = add;
      } else if (pick < 8 && !mine.empty()) {
        arguments.insert(arguments.end(), {"archive", mine[random() % mine.size()].string(), "--name",
                                           fmt::format("box {}-{}", writer, i)});
        kind = archive;
      } else if (pick < 9) {
        arguments[1] = fmt::format("2024-05-{:02}T10:00:00Z", day + 1);
        arguments.push_back("rollover");
        kind = rollover;
      } else if (pick < 11 && !mine.empty()) {
        arguments.insert(arguments.end(), {"favorite", "on", mine[random() % mine.size()].string()});
        kind = favorite;
      } else {
        // A flat library switches to named boxes only near the end, while the other
        // writers still work on it; until then this is a plain reading command.
        const bool switching = namedBoxes || i >= kOperationsPerWriter * 3 / 4;
        arguments.push_back(switching ? "named-boxes" : "collections");
      }
      const ProcessOutcome outcome = ctl(arguments);
      ++promises.done;
      std::lock_guard lock(promises.mutex);
      if (outcome.status != 0) {
        promises.failures.push_back(arguments[2] + ": " + outcome.err);
        continue;
      }
      const Json answer = parseJson(outcome.out);
      if (kind == add) {
        const Uuid id = *Uuid::parse(*answer.find("id")->stringValue());
        mine.push_back(id);
        promises.added[id] = content;
      } else if (kind == archive && answer.find("batch")->isString()) {
        promises.batches.insert(*Uuid::parse(*answer.find("batch")->stringValue()));
      } else if (kind == favorite) {
        promises.favorites.insert(*Uuid::parse(arguments[4]));
      } else if (arguments[2] == "named-boxes") {
        promises.switched = true;
      }
    }
  }

  // Waits until `done` reaches `target` or the writers stopped; false once stopped.
  static bool awaitOperations(const std::atomic<int>& done, int target, const std::atomic<bool>& stop) {
    while (done < target) {
      if (stop) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
  }

  // Readers while the writers work, paced by their operations: the command-line tool
  // and an in-process opening.
  void read(const std::atomic<int>& done, const std::atomic<bool>& stop, std::atomic<int>& reads,
            std::vector<std::string>& failures, std::mutex& mutex) {
    std::thread opener([&] {
      for (int target = 0; awaitOperations(done, target, stop); target += kOperationsPerOpening) {
        try {
          const Library library(root, Library::Opening::existing);
          ++reads;
        } catch (const std::exception& error) {
          std::lock_guard lock(mutex);
          failures.push_back(std::string("readExisting: ") + error.what());
        }
      }
    });
    for (int target = 0; awaitOperations(done, target, stop); target += kOperationsPerList) {
      const ProcessOutcome outcome = runProcess({STOWPAD_PATH, "list"}, dir.path(),
                                                {{"STOWPAD_LIBRARY", root}, {"ASAN_OPTIONS", "detect_leaks=0"}});
      ++reads;
      if (outcome.status != 0) {
        std::lock_guard lock(mutex);
        failures.push_back("stowpad list: " + outcome.err);
      }
    }
    opener.join();
  }

  void runWriters(bool namedBoxes) {
    ASSERT_EQ(ctl({"--now", "2024-05-01T09:00:00Z", "add-text", "first"}).status, 0);
    if (namedBoxes) {
      ASSERT_EQ(ctl({"named-boxes"}).status, 0);
    }
    const std::size_t initial = Library(root, Library::Opening::existing).items().size();

    Promises promises;
    std::atomic<bool> stop{false};
    std::atomic<int> reads{0};
    std::vector<std::string> readFailures;
    std::mutex readMutex;
    std::thread reader([&] { read(promises.done, stop, reads, readFailures, readMutex); });
    std::vector<std::thread> writers;
    for (int w = 0; w < kWriters; ++w) writers.emplace_back([&, w] { write(w, namedBoxes, promises); });
    for (auto& writer : writers) writer.join();
    stop = true;
    reader.join();

    EXPECT_TRUE(promises.failures.empty()) << promises.failures.size() << " operations failed, first: "
                                           << promises.failures.front();
    EXPECT_TRUE(readFailures.empty()) << readFailures.size() << " reads failed, first: " << readFailures.front();
    EXPECT_GT(reads.load(), 0);
    EXPECT_FALSE(promises.batches.empty()) << "the mix archives into named boxes";

    // Every record's stored file exists, and every promise holds.
    ASSERT_NO_THROW(Library(root, Library::Opening::existingWithFiles));
    const Library library(root, Library::Opening::existing);
    EXPECT_TRUE(promises.switched) << "the mix switches every library to named boxes at some point";
    EXPECT_TRUE(library.namedBoxes());
    EXPECT_EQ(library.items().size(), initial + promises.added.size());
    std::map<Uuid, const Capture*> byId;
    std::set<Uuid> batches;
    for (const Capture& capture : library.items()) {
      byId[capture.id] = &capture;
      if (capture.batch) batches.insert(*capture.batch);
    }
    for (const auto& [id, content] : promises.added) {
      const auto found = byId.find(id);
      ASSERT_NE(found, byId.end()) << "a successful add is missing: " << id.string();
      EXPECT_EQ(testing::readFile(library.checkedOwnedURL(*found->second)), content);
    }
    for (const Uuid& id : promises.favorites) EXPECT_TRUE(byId.at(id)->isFavorite()) << id.string();
    for (const Uuid& batch : promises.batches) EXPECT_TRUE(batches.count(batch)) << batch.string();
    RecordProperty("operations", kWriters * kOperationsPerWriter);
    RecordProperty("reads", reads.load());
  }

  TempDir dir;
  std::string root = dir / "library";
};

// The flat library is switched to named boxes late in the run, under the others' feet.
TEST_F(WritersTest, FourWritersOnAFlatLibraryLoseNothing) { runWriters(false); }

TEST_F(WritersTest, FourWritersOnANamedBoxLibraryLoseNothing) { runWriters(true); }

}  // namespace
}  // namespace stowpad
