// ProgressLine: one line on standard error that a long command keeps rewriting with
// the files and bytes done of the total and the rate. It draws only when standard
// error is a terminal; otherwise it stays silent. Used by one thread.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

namespace stowpad::ctl {

// Regular files and their bytes below a path (links and folders are not counted).
struct ProgressTotals {
  std::uint64_t files = 0;
  std::uint64_t bytes = 0;
  // Adds what lies at `path`; an item that cannot be walked adds nothing.
  void add(const std::string& path);
};

class ProgressLine {
 public:
  ProgressLine(std::string label, ProgressTotals totals);
  ProgressLine(const ProgressLine&) = delete;
  ProgressLine& operator=(const ProgressLine&) = delete;
  // Ends the line when anything was drawn.
  ~ProgressLine();

  // Whether the line is drawn at all (standard error is a terminal).
  static bool wanted();

  // One more file of `bytes` is done; redraws at most ten times a second.
  void fileDone(std::uint64_t bytes);
  // For work that counts for itself (the backup reports per chunk): what is done of
  // what there is, redrawn at most ten times a second and always once all is done.
  void update(const ProgressTotals& done, const ProgressTotals& total);

  // The line's text for the counts given (no terminal control characters).
  static std::string describe(const std::string& label, const ProgressTotals& done, const ProgressTotals& total,
                              double seconds);

 private:
  void draw();

  std::string label_;
  ProgressTotals total_;
  ProgressTotals done_;
  bool enabled_;
  bool drawn_ = false;
  std::chrono::steady_clock::time_point start_;
  std::chrono::steady_clock::time_point lastDraw_;
};

}  // namespace stowpad::ctl
