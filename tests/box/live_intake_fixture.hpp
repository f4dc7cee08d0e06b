// The fixture of the live tests of the box's ways in: a box on a private Xvfb
// display, helpers that read the library, drag from the tests' transfer probe
// into the box, hold the clipboard with xclip and open the box's menu.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <fstream>
#include <thread>

#include <cairo.h>

#include "live_box_harness.hpp"
#include "stowpad/geometry/box_window_geometry.hpp"

namespace stowpad::box {

using testing::readLines;
using testing::RunningBox;
using widget::testing::Child;
using widget::testing::runProgram;
using namespace std::chrono_literals;

class LiveBoxIntake : public testing::LiveBoxTest {
 protected:
  // The records of library.json that are not in `before` (by id), in library order.
  std::vector<Capture> addedSince(const std::vector<Capture>& before) {
    std::vector<Capture> out;
    const Library library = Library::readExisting(library_);
    for (const Capture& c : library.items()) {
      if (std::none_of(before.begin(), before.end(), [&](const Capture& b) { return b.id == c.id; })) out.push_back(c);
    }
    return out;
  }
  std::vector<Capture> records() { return Library::readExisting(library_).items(); }
  std::string stored(const Capture& capture) {
    const Library library = Library::readExisting(library_);
    return std::string(fs::readFile(library.checkedOwnedURL(capture), 1 << 24).view());
  }
  std::string write(const std::string& name, const std::string& bytes) {
    const std::string path = dir_ / name;
    fs::createDirectories(std::string(fs::parentPath(path)));
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
  }
  // The centre of the box's window on the screen.
  std::pair<int, int> boxCentre(RunningBox& box) {
    const std::array<int, 4> frame = box.geometry();
    return {frame[0] + frame[2] / 2, frame[1] + frame[3] / 3};
  }
  // Drags from the probe's window at (900, 100) into the box and lets go.
  void dragIntoBox(RunningBox& box, Child& probe) {
    ASSERT_EQ(readLines(probe.output(), 1, 20s), std::vector<std::string>{"ready"});
    const auto [x, y] = boxCentre(box);
    box.xdotool({"mousemove", "1000", "200"});
    box.xdotool({"mousedown", "1"});
    for (int step = 1; step <= 12; ++step) {
      box.xdotool({"mousemove", std::to_string(1000 + (x - 1000) * step / 12),
                   std::to_string(200 + (y - 200) * step / 12)});
      std::this_thread::sleep_for(30ms);
    }
    std::this_thread::sleep_for(150ms);
    box.xdotool({"mouseup", "1"});
  }
  // Holds the clipboard with `bytes` in `target` (xclip in the foreground).
  std::unique_ptr<Child> setClipboard(RunningBox& box, const std::string& target, const std::string& bytes) {
    const std::string file = write("clip-" + std::to_string(++clips_), bytes);
    auto owner = std::make_unique<Child>(
        std::vector<std::string>{"xclip", "-quiet", "-selection", "clipboard", "-t", target, "-i", file},
        box.environment(), Child::Errors::quiet);
    for (int n = 0; n < 100; ++n) {
      const widget::testing::Ran got = runProgram({STOWPAD_TRANSFER_PROBE, "paste", target}, box.environment());
      if (got.status == 0 && got.out.find(bytes.substr(0, 8)) != std::string::npos) break;
      std::this_thread::sleep_for(50ms);
    }
    return owner;
  }
  void pressKeysOverBox(RunningBox& box, const std::string& keys) {
    const auto [x, y] = boxCentre(box);
    box.xdotool({"mousemove", std::to_string(x), std::to_string(y)});
    box.xdotool({"key", keys});
  }
  // Waits until the box reports nothing for a while (the pile rests).
  void settle(RunningBox& box) {
    for (int n = 0; n < 100; ++n) {
      const std::size_t seen = box.seen();
      std::this_thread::sleep_for(300ms);
      if (box.seen() == seen) return;
    }
  }
  // Right button on the rim: the box's menu.
  void boxMenu(RunningBox& box, const std::string& key) {
    settle(box);
    const std::size_t from = box.seen();
    // On the rim, where no card ever lies, however the pile fell.
    const std::array<int, 4> frame = box.geometry();
    const int x = static_cast<int>(BoxWindowGeometry::rim / 2);
    const int y = frame[3] / 2;
    box.xdotool({"mousemove", "--window", box.windowId(), std::to_string(x), std::to_string(y)});
    box.xdotool({"click", "3"});
    const Json menu = box.waitFor("menu", from);
    ASSERT_TRUE(menu.find("card"));
    ASSERT_EQ(*menu.find("card")->stringValue(), "") << "a card's menu, not the box's";
    box.xdotool({"key", key});
  }
  int clips_ = 0;
};


inline std::string text(const Capture& c) { return c.text.value_or(""); }

// A real PNG of `width` x `height` pixels of one colour.
inline std::string smallPng(int width, int height, double red) {
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height);
  cairo_t* cr = cairo_create(surface);
  cairo_set_source_rgb(cr, red, 0.5, 0.25);
  cairo_paint(cr);
  cairo_destroy(cr);
  std::string out;
  cairo_surface_write_to_png_stream(
      surface,
      +[](void* closure, const unsigned char* data, unsigned int length) {
        static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
        return CAIRO_STATUS_SUCCESS;
      },
      &out);
  cairo_surface_destroy(surface);
  return out;
}


}  // namespace stowpad::box
