/*
 * Counts the files and bytes of a job and shows its progress on one terminal line. A ProgressLine
 * starts with the totals and is fed through fileDone or update, which store the counts even when
 * drawing is off and then limit how often draw runs. The rate is the average since construction,
 * not the current speed. Whether to draw is decided once, in the constructor.
 */
#include "ctl_progress.hpp"

#include <unistd.h>

#include <cstdio>

#include <fmt/format.h>

#include "stowpad/platform/file_system.hpp"

namespace stowpad::ctl {

namespace {

std::string sizeText(double bytes) {
  constexpr const char* kUnits[] = {"B", "KiB", "MiB", "GiB", "TiB"};
  std::size_t unit = 0;
  // 1536 bytes become 1.5 KiB. The second condition stops at the last unit, so larger sizes stay
  // in TiB.
  while (bytes >= 1024 && unit + 1 < std::size(kUnits)) {
    bytes /= 1024;
    ++unit;
  }
  return unit == 0 ? fmt::format("{:.0f} {}", bytes, kUnits[unit]) : fmt::format("{:.1f} {}", bytes, kUnits[unit]);
}

}  // namespace

void ProgressTotals::add(const std::string& path) {
  try {
    // Adds to the counts as it walks, so several paths can be summed; an exception ends the walk
    // and keeps what was counted so far.
    fs::walkTree(
        path,
        [&](const fs::TreeEntry& entry) {
          if (entry.kind != fs::EntryKind::file) return;
          ++files;
          bytes += static_cast<std::uint64_t>(entry.facts.st_size);
        },
        fs::OtherEntries::report);
  } catch (const std::exception&) {
  }
}

ProgressLine::ProgressLine(std::string label, ProgressTotals totals)
    : label_(std::move(label)), total_(totals), enabled_(wanted()), start_(std::chrono::steady_clock::now()) {}

ProgressLine::~ProgressLine() {
  if (!enabled_) return;
  // The time limit may have skipped the last files, so the final counts are drawn once more.
  if (done_.files > 0) draw();
  if (drawn_) std::fputc('\n', stderr);
}

bool ProgressLine::wanted() { return ::isatty(STDERR_FILENO) == 1; }

void ProgressLine::fileDone(std::uint64_t bytes) {
  ++done_.files;
  done_.bytes += bytes;
  if (!enabled_) return;
  const auto now = std::chrono::steady_clock::now();
  // Testing drawn_ first makes the first call draw at once, whatever lastDraw_ holds.
  if (drawn_ && now - lastDraw_ < std::chrono::milliseconds(100)) return;
  lastDraw_ = now;
  draw();
}

void ProgressLine::update(const ProgressTotals& done, const ProgressTotals& total) {
  done_ = done;
  total_ = total;
  if (!enabled_) return;
  // Lets the last report pass the time limit. The bytes may exceed the total, for instance when a
  // file grew after it was counted.
  const bool finished = done.files == total.files && done.bytes >= total.bytes;
  const auto now = std::chrono::steady_clock::now();
  if (drawn_ && !finished && now - lastDraw_ < std::chrono::milliseconds(100)) return;
  lastDraw_ = now;
  draw();
}

std::string ProgressLine::describe(const std::string& label, const ProgressTotals& done, const ProgressTotals& total,
                                   double seconds) {
  const double rate = seconds > 0 ? static_cast<double>(done.bytes) / seconds : 0;
  return fmt::format("{}: {}/{} files, {} of {}, {}/s", label, done.files, total.files,
                     sizeText(static_cast<double>(done.bytes)), sizeText(static_cast<double>(total.bytes)),
                     sizeText(rate));
}

void ProgressLine::draw() {
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
  // Carriage return, the text, then clear what an earlier, longer line left.
  std::fprintf(stderr, "\r%s\x1b[K", describe(label_, done_, total_, seconds).c_str());
  std::fflush(stderr);
  drawn_ = true;
}

}  // namespace stowpad::ctl
