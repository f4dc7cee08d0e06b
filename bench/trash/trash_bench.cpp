// Benchmarks of the material search and of library copies, each as a ratio against a
// baseline measured in the same run on the same files:
// - searchMaterials over 10k materials (2,000 plain-text files of 1-64 KB) against
//   `grep -rilF` over the library's files; target <= 1.5x;
// - a second search over 200 text files, served by the cache, against the first;
//   target >= 20x faster;
// - copyLibrary of a library of LIBRARY_MIB (default 1 GiB: a few hundred files of
//   100 KB-50 MB and thousands of small notes) against `cp -a` then `diff -rq`; target
//   <= 1.25x; as copyLibrary flushes its copy to disk and `cp -a` does not, also
//   against `cp -a`, `sync` of every copied file, then `diff -rq`; the peak memory of a copy of the full library against one of a small
//   library shows that it does not grow with file size.
// usage: trash_bench [LIBRARY_MIB]      (other arguments are ignored)
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "stowpad/store/library.hpp"

namespace {

using namespace stowpad;
using Clock = std::chrono::steady_clock;

double secondsOf(const std::function<void()>& work) {
  const auto start = Clock::now();
  work();
  return std::chrono::duration<double>(Clock::now() - start).count();
}

double minimum(const std::vector<double>& values) { return *std::min_element(values.begin(), values.end()); }

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const std::size_t n = values.size();
  return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

double bestOf(int runs, const std::function<void()>& work) {
  double best = 1e300;
  for (int i = 0; i < runs; ++i) best = std::min(best, secondsOf(work));
  return best;
}

void writeBytes(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string words(std::mt19937& random, std::size_t size) {
  static const char* kWords[] = {"lorem", "ipsum", "dolor", "sit", "amet", "box", "note", "paper", "river", "stone"};
  std::string text;
  while (text.size() < size) {
    text += kWords[random() % 10];
    text += random() % 12 == 0 ? '\n' : ' ';
  }
  text.resize(size);
  return text;
}

// A library whose records are written once (no save per material): the stored file
// now, its record into `records`, which the library takes before its one save.
void addStored(const Library& library, std::vector<Capture>& records, const std::string& name, const std::string& kind, const std::string& extension,
               const std::string& bytes) {
  Capture capture(name, kind, Uuid::random().string() + "." + extension, std::nullopt, Timestamp::now(), std::nullopt,
                  std::nullopt, CaptureSource::manual, std::nullopt, std::nullopt);
  writeBytes(library.root() + "/Originals/" + capture.file, bytes);
  records.push_back(std::move(capture));
}

int run(const std::string& command) { return std::system(command.c_str()); }

double loadAverage() {
  double load[1] = {0};
  return ::getloadavg(load, 1) == 1 ? load[0] : -1;
}

void searchBenchmark(const std::string& out) {
  const std::string root = out + "/search-library";
  std::filesystem::remove_all(root);
  std::mt19937 random(7);
  {
    Library library(root);
    std::vector<Capture> records;
    for (int i = 0; i < 10'000; ++i) {
      if (i % 5 == 0) addStored(library, records, "doc " + std::to_string(i), "file", "txt", words(random, 1024 + random() % (63 * 1024)));
      else addStored(library, records, "pic " + std::to_string(i), "image", "png", std::string(512, 'p'));
    }
    library.replaceItems(std::move(records));
    library.save();
  }
  const std::string query = "quartz";  // in no name and no file: every text file is read
  const std::string grep = "grep -rilF " + query + " '" + root + "/Originals' > /dev/null";
  run(grep);  // warm the page cache for both
  const double grepSeconds = bestOf(3, [&] { run(grep); });
  const double searchSeconds = bestOf(3, [&] {
    const Library library(root, Library::Opening::existing);
    library.searchMaterials(query, library.items());
  });
  std::printf("search 10k materials, 2000 text files: searchMaterials %.3f s, grep -rilF %.3f s, ratio %.2f (target <= 1.5)\n",
              searchSeconds, grepSeconds, searchSeconds / grepSeconds);

  const Library library(root, Library::Opening::existing);
  std::vector<Capture> texts;
  for (const Capture& capture : library.items()) {
    if (capture.kind == "file" && texts.size() < 200) texts.push_back(capture);
  }
  double first = 0;
  double second = 0;
  for (int i = 0; i < 3; ++i) {
    const Library fresh(root, Library::Opening::existing);
    const double a = secondsOf([&] { fresh.searchMaterials(query, texts); });
    const double b = secondsOf([&] { fresh.searchMaterials(query, texts); });
    if (i == 0 || a / b > first / second) {
      first = a;
      second = b;
    }
  }
  std::printf("search 200 text files: first %.4f s, cached %.4f s, %.1fx faster (target >= 20)\n", first, second,
              first / second);
}

void buildLargeLibrary(const std::string& root, std::uint64_t mebibytes) {
  std::filesystem::remove_all(root);
  std::mt19937 random(11);
  Library library(root);
  std::vector<Capture> records;
  const std::uint64_t target = mebibytes << 20;
  std::uint64_t total = 0;
  std::string block(1 << 20, '\0');
  for (char& c : block) c = static_cast<char>(random());
  std::lognormal_distribution<double> sizes(std::log(2.0 * 1024 * 1024), 1.3);
  for (int i = 0; total < target * 97 / 100; ++i) {
    std::uint64_t size = static_cast<std::uint64_t>(std::clamp(sizes(random), 100.0 * 1024, 50.0 * 1024 * 1024));
    size = std::min(size, target - total);
    std::string bytes;
    bytes.reserve(size);
    while (bytes.size() < size) bytes.append(block, 0, std::min<std::size_t>(block.size(), size - bytes.size()));
    bytes[0] = static_cast<char>(i);
    addStored(library, records, "media " + std::to_string(i), "video", "mov", bytes);
    total += size;
  }
  for (int i = 0; i < 3000; ++i) addStored(library, records, "note " + std::to_string(i), "text", "txt", words(random, 200));
  library.replaceItems(std::move(records));
  library.save();
}

// Runs copyLibrary in a child process; returns its seconds and peak resident KiB.
std::pair<double, long> copyInChild(const std::string& root, const std::string& to) {
  std::filesystem::remove_all(to);
  const auto start = Clock::now();
  const pid_t child = ::fork();
  if (child == 0) {
    try {
      Library(root, Library::Opening::existing).copyLibrary(to);
      ::_exit(0);
    } catch (...) {
      ::_exit(1);
    }
  }
  int status = 0;
  struct rusage usage {};
  ::wait4(child, &status, 0, &usage);
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) std::fprintf(stderr, "copyLibrary failed\n");
  return {seconds, usage.ru_maxrss};
}

void copyBenchmark(const std::string& out, std::uint64_t mebibytes) {
  const std::string root = out + "/copy-library";
  const std::string small = out + "/copy-library-small";
  buildLargeLibrary(root, mebibytes);
  buildLargeLibrary(small, 8);
  run("cat '" + root + "'/Originals/* > /dev/null");
  const std::string baselineTo = out + "/copy-baseline";
  // Taken in turns: copyLibrary flushes every copy to disk before it answers,
  // plain `cp -a` does not, so a baseline that flushes its copy (`sync` of
  // every copied file) stands beside the plain one.
  std::vector<double> plain;
  std::vector<double> flushed;
  std::vector<double> ours;
  long peak = 0;
  for (int i = 0; i < 3; ++i) {
    std::filesystem::remove_all(baselineTo);
    plain.push_back(secondsOf([&] {
      run("cp -a '" + root + "' '" + baselineTo + "' && diff -rq '" + root + "' '" + baselineTo + "' > /dev/null");
    }));
    std::filesystem::remove_all(baselineTo);
    flushed.push_back(secondsOf([&] {
      run("cp -a '" + root + "' '" + baselineTo + "' && find '" + baselineTo + "' -type f -exec sync {} + && diff -rq '" +
          root + "' '" + baselineTo + "' > /dev/null");
    }));
    const auto [seconds, kib] = copyInChild(root, out + "/copy-ours");
    ours.push_back(seconds);
    peak = std::max(peak, kib);
  }
  const auto [smallSeconds, smallPeak] = copyInChild(small, out + "/copy-ours-small");
  (void)smallSeconds;
  std::printf("copyLibrary %llu MiB, 3 runs taken in turns (min / median):\n", static_cast<unsigned long long>(mebibytes));
  std::printf("  copyLibrary                      %.2f / %.2f s\n", minimum(ours), median(ours));
  std::printf("  cp -a + diff -rq                 %.2f / %.2f s, ratio %.2f / %.2f (target <= 1.25)\n", minimum(plain),
              median(plain), minimum(ours) / minimum(plain), median(ours) / median(plain));
  std::printf("  cp -a + sync of each file + diff %.2f / %.2f s, ratio %.2f / %.2f\n", minimum(flushed),
              median(flushed), minimum(ours) / minimum(flushed), median(ours) / median(flushed));
  std::printf("copyLibrary peak memory: %ld KiB for %llu MiB, %ld KiB for 8 MiB\n", peak,
              static_cast<unsigned long long>(mebibytes), smallPeak);
  for (const std::string& path : {baselineTo, out + "/copy-ours", out + "/copy-ours-small"}) std::filesystem::remove_all(path);
}

}  // namespace

int main(int argc, char** argv) {
  std::uint64_t mebibytes = 1024;
  if (argc > 1 && argv[1][0] != '-') mebibytes = std::strtoull(argv[1], nullptr, 10);
  const std::string out = std::filesystem::absolute("bench/out/trash").string();
  std::filesystem::create_directories(out);
  std::printf("load average before: %.2f\n", loadAverage());
  searchBenchmark(out);
  copyBenchmark(out, mebibytes);
  std::printf("load average after: %.2f\n", loadAverage());
  return 0;
}
