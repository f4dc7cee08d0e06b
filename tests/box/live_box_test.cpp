// The box on a real display: a private Xvfb server, stowpad-box with --trace,
// xdotool for window moves and clicks, stowpadctl as another writer.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>

#include "live_widget_harness.hpp"
#include "support/temp_dir.hpp"
#include "stowpad/store/library.hpp"

namespace stowpad::box {
namespace {

using widget::testing::Child;
using widget::testing::runProgram;
using widget::testing::XvfbDisplay;

// stowpad-box on a display; trace lines read as they come.
class RunningBox {
 public:
  RunningBox(const std::string& display, const std::string& library, const std::string& home,
             const std::vector<std::string>& extra = {})
      : environment_{{"DISPLAY", display},
                     {"XDG_STATE_HOME", home + "/state"},
                     {"HOME", home},
                     {"PATH", home + "/bin:" + std::string(std::getenv("PATH"))},
                     // Never the user's session bus: each box here is its own instance.
                     {"DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent"},
                     {"ASAN_OPTIONS", "detect_leaks=0"}} {
    std::vector<std::string> argv{STOWPAD_BOX, "--library", library, "--trace", "--seed", "7"};
    argv.insert(argv.end(), extra.begin(), extra.end());
    child_ = std::make_unique<Child>(argv, environment_);
    reader_ = std::thread([this] { read(); });
    window_ = waitFor("window");
  }
  ~RunningBox() {
    child_->terminate();
    child_->waitFor(std::chrono::seconds(10));
    reader_.join();
  }

  Json waitFor(const std::string& name, std::size_t from = 0, std::chrono::seconds timeout = std::chrono::seconds(20)) {
    const auto deadline = widget::testing::Clock::now() + timeout;
    std::unique_lock lock(mutex_);
    for (;;) {
      for (std::size_t i = from; i < events_.size(); ++i) {
        if (*events_[i].find("event")->stringValue() == name) return events_[i];
      }
      if (ended_ || arrived_.wait_until(lock, deadline) == std::cv_status::timeout) break;
    }
    ADD_FAILURE() << "no \"" << name << "\" event came";
    return Json::object();
  }
  std::size_t seen() {
    const std::lock_guard lock(mutex_);
    return events_.size();
  }
  std::string windowId() const { return std::to_string(*window_.find("id")->integerValue()); }
  int xdotool(const std::vector<std::string>& arguments) {
    std::vector<std::string> argv{"xdotool"};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    return runProgram(argv, environment_).status;
  }
  const std::map<std::string, std::string>& environment() const { return environment_; }

 private:
  void read() {
    std::string pending;
    char buffer[4096];
    for (;;) {
      const ssize_t n = ::read(child_->output(), buffer, sizeof buffer);
      if (n <= 0) break;
      pending.append(buffer, static_cast<std::size_t>(n));
      for (std::size_t end; (end = pending.find('\n')) != std::string::npos;) {
        Json event = parseJson(pending.substr(0, end));
        pending.erase(0, end + 1);
        const std::lock_guard lock(mutex_);
        events_.push_back(std::move(event));
        arrived_.notify_all();
      }
    }
    const std::lock_guard lock(mutex_);
    ended_ = true;
    arrived_.notify_all();
  }

  std::map<std::string, std::string> environment_;
  std::unique_ptr<Child> child_;
  std::mutex mutex_;
  std::condition_variable arrived_;
  std::vector<Json> events_;
  bool ended_ = false;
  std::thread reader_;
  Json window_;
};

class LiveBox : public ::testing::Test {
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
    script << "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"" << (dir_ / "opened") << "\"\n";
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
  testing::TempDir dir_;
  std::string library_;
};

TEST_F(LiveBox, OpensAtThePresetSize) {
  for (const auto& [preset, width, height] : {std::tuple{"small", 500, 379}, std::tuple{"large", 760, 576}}) {
    RunningBox box(display_.name(), library_, dir_.path(), {"--size", preset});
    const Ran geometry = runProgram({"xdotool", "getwindowgeometry", "--shell", box.windowId()}, box.environment());
    EXPECT_NE(geometry.out.find("WIDTH=" + std::to_string(width)), std::string::npos) << preset << geometry.out;
    EXPECT_NE(geometry.out.find("HEIGHT=" + std::to_string(height)), std::string::npos) << preset << geometry.out;
  }
}

TEST_F(LiveBox, AnotherWritersMaterialFallsIn) {
  RunningBox box(display_.name(), library_, dir_.path());
  box.waitFor("rest");
  const std::size_t before = box.seen();
  ASSERT_EQ(ctl({"add-text", "Falls in"}).status, 0);
  const Json arrival = box.waitFor("arrival", before);
  ASSERT_TRUE(arrival.find("ids"));
  EXPECT_EQ(arrival.find("ids")->arrayValue()->size(), 1u);
  const Json recorded = box.waitFor("recorded", before);
  EXPECT_GT(*recorded.find("frames")->integerValue(), 5);
  box.waitFor("rest", before);
}

TEST_F(LiveBox, MovingTheWindowMovesThePile) {
  RunningBox box(display_.name(), library_, dir_.path());
  box.waitFor("rest");
  const std::size_t before = box.seen();
  for (int x : {100, 140, 180, 220}) box.xdotool({"windowmove", box.windowId(), std::to_string(x), "100"});
  const Json motion = box.waitFor("motion", before);
  EXPECT_TRUE(motion.find("dvx"));
  box.waitFor("rest", before);
}

TEST_F(LiveBox, AClickOnACardOpensItsFile) {
  RunningBox box(display_.name(), library_, dir_.path());
  const Json rest = box.waitFor("rest");
  const Json& card = (*rest.find("cards")->arrayValue())[0];
  const double x = *card.find("x")->doubleValue();
  const double y = *card.find("y")->doubleValue();
  // Content points to window pixels: inside the rim, y downward from the floor.
  const int wx = static_cast<int>(13.64 + x);
  const int wy = static_cast<int>(470 - 13.64 - y);
  box.xdotool({"mousemove", "--window", box.windowId(), std::to_string(wx), std::to_string(wy)});
  box.xdotool({"click", "1"});
  const Json opened = box.waitFor("open");
  const Library library = Library::readExisting(library_);
  EXPECT_EQ(*opened.find("target")->stringValue(), library.checkedOwnedURL(library.items()[0]));
  for (int n = 0; n < 100 && readOpened().empty(); ++n) ::usleep(20000);
  EXPECT_EQ(readOpened(), library.checkedOwnedURL(library.items()[0]) + "\n");
}

}  // namespace
}  // namespace stowpad::box
