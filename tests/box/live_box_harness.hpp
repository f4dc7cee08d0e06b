// The box on a real display for the live tests: stowpad-box with --trace on
// a private Xvfb server (its trace lines read as they come), xdotool for the
// pointer and windows, stowpadctl as another writer.
#pragma once

#include <gtest/gtest.h>

#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>

#include "live_widget_harness.hpp"
#include "stowpad/geometry/box_window_geometry.hpp"
#include "stowpad/platform/file_system.hpp"
#include "stowpad/store/library.hpp"
#include "support/temp_dir.hpp"

namespace stowpad::box::testing {

using widget::testing::Child;
using widget::testing::runProgram;
using widget::testing::XvfbDisplay;
using stowpad::testing::TempDir;

// stowpad-box on a display; trace lines read as they come.
class RunningBox {
 public:
  RunningBox(const std::string& display, const std::string& library, const std::string& home,
             const std::vector<std::string>& extra = {}, const std::map<std::string, std::string>& overrides = {})
      : environment_{{"DISPLAY", display},
                     {"XDG_STATE_HOME", home + "/state"},
                     // Preferences and autostart entries: never the user's.
                     {"XDG_CONFIG_HOME", home + "/config"},
                     {"HOME", home},
                     // Where the box publishes the widget's snapshot: never the user's.
                     {"STOWPAD_GROUP_CONTAINER", home + "/group"},
                     {"PATH", home + "/bin:" + std::string(std::getenv("PATH"))},
                     // Never the user's session bus: each box here is its own instance.
                     {"DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent"},
                     {"ASAN_OPTIONS", "detect_leaks=0"}} {
    for (const auto& [name, value] : overrides) environment_[name] = value;
    std::vector<std::string> argv{STOWPAD_BOX, "--library", library, "--trace", "--seed", "7"};
    argv.insert(argv.end(), extra.begin(), extra.end());
    child_ = std::make_unique<Child>(argv, environment_);
    events_ = std::make_unique<widget::testing::TraceEvents>(child_->output());
    window_ = waitFor("window");
  }
  ~RunningBox() {
    child_->terminate();
    child_->waitFor(std::chrono::seconds(10));
    events_.reset();
  }

  // The first event named `name` from the `from`th on (its index into `at`);
  // an empty object, and a failure, when none comes in time.
  Json waitFor(const std::string& name, std::size_t from = 0, std::chrono::seconds timeout = std::chrono::seconds(20),
               std::size_t* at = nullptr) {
    const Json event = events_->waitForEvent(name, from, timeout, at);
    return event.isObject() ? event : Json::object();
  }
  std::size_t seen() { return events_->seen(); }
  std::vector<Json> events(const std::string& name, std::size_t from = 0) const {
    return events_->eventsNamed(name, from);
  }
  std::string windowId() const { return std::to_string(*window_.find("id")->integerValue()); }
  // The window pixel of a point of the content area (y upward from its floor).
  std::pair<int, int> windowPixel(double x, double y) const {
    const double height = *window_.find("height")->doubleValue();
    return {static_cast<int>(BoxWindowGeometry::rim + x), static_cast<int>(height - BoxWindowGeometry::rim - y)};
  }
  // The window's place and size as xdotool sees them: x, y, width, height.
  std::array<int, 4> geometry() {
    const widget::testing::Ran ran = runProgram({"xdotool", "getwindowgeometry", "--shell", windowId()}, environment_);
    std::array<int, 4> out{-1, -1, -1, -1};
    const char* names[] = {"X=", "Y=", "WIDTH=", "HEIGHT="};
    for (std::size_t i = 0; i < out.size(); ++i) {
      const std::size_t at = ran.out.find(std::string("\n") + names[i]);
      if (at != std::string::npos) out[i] = std::atoi(ran.out.c_str() + at + 1 + std::strlen(names[i]));
    }
    return out;
  }
  int xdotool(const std::vector<std::string>& arguments) {
    std::vector<std::string> argv{"xdotool"};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    return runProgram(argv, environment_).status;
  }
  const std::map<std::string, std::string>& environment() const { return environment_; }

 private:
  std::map<std::string, std::string> environment_;
  std::unique_ptr<Child> child_;
  std::unique_ptr<widget::testing::TraceEvents> events_;
  Json window_;
};

// Reads lines from `fd` until `count` have come or `timeout` has passed.
inline std::vector<std::string> readLines(int fd, std::size_t count, std::chrono::milliseconds timeout) {
  const auto deadline = widget::testing::Clock::now() + timeout;
  std::vector<std::string> lines;
  std::string pending;
  while (lines.size() < count) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - widget::testing::Clock::now());
    pollfd ready{fd, POLLIN, 0};
    if (left.count() <= 0 || ::poll(&ready, 1, static_cast<int>(left.count())) <= 0) break;
    char c = 0;
    if (::read(fd, &c, 1) != 1) break;
    if (c != '\n') {
      pending += c;
      continue;
    }
    lines.push_back(std::move(pending));
    pending.clear();
  }
  return lines;
}

class LiveBoxTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (display_.name().empty()) GTEST_SKIP() << "no Xvfb: " << display_.why();
    library_ = dir_ / "Box";
    const Ran added = ctl({"add-text", "First note"});
    ASSERT_EQ(added.status, 0);
    // A stand-in xdg-open that records its arguments, one per line.
    const std::string bin = dir_ / "bin";
    ::mkdir(bin.c_str(), 0755);
    std::ofstream script(bin + "/xdg-open");
    script << "#!/bin/sh\nprintf '%s\\n' \"${GDK_GL-unset}\" > \"" << (dir_ / "gl") << "\"\n"
           << "for a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"" << (dir_ / "opened") << "\"\n";
    script.close();
    ::chmod((bin + "/xdg-open").c_str(), 0755);
  }
  using Ran = widget::testing::Ran;
  Ran ctl(const std::vector<std::string>& words) {
    std::vector<std::string> argv{STOWPAD_CTL, "--library", library_};
    argv.insert(argv.end(), words.begin(), words.end());
    return runProgram(argv, {{"ASAN_OPTIONS", "detect_leaks=0"}});
  }
  std::string readOpened() {
    std::ifstream in(dir_ / "opened");
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  XvfbDisplay display_;
  TempDir dir_;
  std::string library_;
};


}  // namespace stowpad::box::testing
