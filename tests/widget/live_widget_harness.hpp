// Helpers of the live-widget tests: a private Xvfb display, `stowpad-widget-host
// show` running on it with its trace read line by line, xdotool and ImageMagick
// to drive and capture real windows, and pixel comparisons of PNGs.
#pragma once

#include <cairo.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "stowpad/platform/json.hpp"

extern char** environ;

namespace stowpad::widget::testing {

using Clock = std::chrono::steady_clock;

// A child process with a pipe on its standard output.
class Child {
 public:
  // Starts `argv` with `environment` (NAME=VALUE entries added to this
  // process's). The child's standard output comes through output(); its
  // standard error is the test's, or nothing with `quiet`.
  enum class Errors { shown, quiet };
  Child(const std::vector<std::string>& argv, const std::map<std::string, std::string>& environment,
        Errors errors = Errors::shown);
  ~Child();
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;

  pid_t pid() const noexcept { return pid_; }
  int output() const noexcept { return output_; }
  // Waits up to `timeout` for the child to end; its exit status, or nothing.
  std::optional<int> waitFor(std::chrono::milliseconds timeout);
  void terminate();

 private:
  pid_t pid_ = -1;
  int output_ = -1;
  std::optional<int> status_;
};

// Runs a program to its end and returns its exit status (-1 when it could not
// run or was killed) and its standard output.
struct Ran {
  int status = -1;
  std::string out;
};
Ran runProgram(const std::vector<std::string>& argv, const std::map<std::string, std::string>& environment,
               std::chrono::milliseconds timeout = std::chrono::seconds(30));

// An Xvfb server on a display number it picks itself (-displayfd).
class XvfbDisplay {
 public:
  XvfbDisplay();
  ~XvfbDisplay();
  // Empty when the server did not start; why() says why.
  const std::string& name() const noexcept { return name_; }
  const std::string& why() const noexcept { return why_; }

 private:
  std::unique_ptr<Child> server_;
  std::string name_;
  std::string why_;
};

// The JSON events a child prints on its output, one per line, read by a thread of
// its own so the child never waits for the test. Queried from the test's thread.
// Destroy it only once the child has ended (its output is then closed).
class TraceEvents {
 public:
  explicit TraceEvents(int output);
  ~TraceEvents();
  TraceEvents(const TraceEvents&) = delete;
  TraceEvents& operator=(const TraceEvents&) = delete;

  // The first event from the `from`th on that `matches` (its index into `at`),
  // waiting up to `timeout` for more; fails the test and returns null when none comes.
  Json waitFor(const std::function<bool(const Json&)>& matches, std::chrono::milliseconds timeout,
               std::size_t from = 0, std::size_t* at = nullptr);
  // The same for the first event named `name`.
  Json waitForEvent(const std::string& name, std::size_t from, std::chrono::milliseconds timeout,
                    std::size_t* at = nullptr);
  // The number of the events seen so far, and the events after `from` named `name`.
  std::size_t seen() const;
  std::vector<Json> eventsNamed(const std::string& name, std::size_t from = 0) const;

 private:
  void read(int output);

  mutable std::mutex mutex_;
  std::condition_variable arrived_;
  std::vector<Json> events_;
  bool ended_ = false;
  std::thread reader_;
};

// `stowpad-widget-host show ... --trace` on a display; each trace line is one
// JSON event, read by a thread of its own so the widget never waits for the test.
class ShownWidget {
 public:
  ShownWidget(const std::string& host, const std::vector<std::string>& arguments,
              std::map<std::string, std::string> environment);
  ~ShownWidget();

  // The first event (from the start) that `matches`, waiting up to `timeout`
  // for more; fails the test when none comes.
  Json waitFor(const std::function<bool(const Json&)>& matches,
               std::chrono::milliseconds timeout = std::chrono::seconds(30), std::size_t from = 0) {
    return events_->waitFor(matches, timeout, from);
  }
  // The first event named `name` from the `from`th event on.
  Json waitForEvent(const std::string& name, std::size_t from = 0,
                    std::chrono::milliseconds timeout = std::chrono::seconds(30)) {
    return events_->waitForEvent(name, from, timeout);
  }
  // The number of the events seen so far, and the events after `from` that match.
  std::size_t seen() const { return events_->seen(); }
  std::vector<Json> eventsNamed(const std::string& name, std::size_t from = 0) const {
    return events_->eventsNamed(name, from);
  }

  // The X window id of the widget, from the "window" event.
  const std::string& window() const noexcept { return window_; }
  // ImageMagick's `import -window` of the widget into `path` (a PNG).
  void capture(const std::string& path);
  // xdotool with these arguments, on this display; its exit status.
  int xdotool(const std::vector<std::string>& arguments);
  // Waits for the process to end; its exit status.
  std::optional<int> waitForExit(std::chrono::milliseconds timeout);
  void terminate() { child_.terminate(); }

 private:
  std::map<std::string, std::string> environment_;
  Child child_;
  std::unique_ptr<TraceEvents> events_;
  std::string window_;
};

// A PNG as a premultiplied ARGB32 surface, freed with the handle.
struct Picture {
  cairo_surface_t* surface = nullptr;
  explicit Picture(const std::string& path);
  ~Picture();
  Picture(const Picture&) = delete;
  Picture& operator=(const Picture&) = delete;
  int width() const;
  int height() const;
  std::uint32_t at(int x, int y) const;
};

// How two pictures of one size differ where `reference` is fully opaque (a
// window without a compositor shows nothing of the transparent corners).
struct PixelDifference {
  std::size_t compared = 0;
  std::size_t beyond = 0;   // pixels with a channel off by more than the tolerance
  double meanChannel = 0;   // mean absolute channel difference, 0 to 255
  int largest = 0;
};
PixelDifference difference(const Picture& window, const Picture& reference, int tolerance);

// `picture` shrunk by an integer factor (each pixel the mean of a factor ×
// factor block, in premultiplied values) into a new PNG at `path`.
void shrinkPng(const Picture& picture, int factor, const std::string& path);

}  // namespace stowpad::widget::testing
