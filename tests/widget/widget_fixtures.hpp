// Helpers of the widget tests: materials, snapshots in a shared folder, pictures.
#pragma once

#include <cairo.h>

#include <cmath>
#include <string>

#include "box_entry.hpp"
#include "box_provider.hpp"
#include "stowpad/snapshot/widget_snapshot.hpp"
#include "support/temp_dir.hpp"

namespace stowpad::widget::testing {

// Writes n into the last two bytes, high byte first, so 999 (0x03E7) ends in 03 E7. Ids are
// distinct for n from 0 to 65535 and repeat beyond that.
inline Uuid idNumber(int n) {
  std::array<std::uint8_t, 16> bytes{};
  bytes[0] = 0xA0;
  bytes[14] = static_cast<std::uint8_t>(n >> 8);
  bytes[15] = static_cast<std::uint8_t>(n);
  return Uuid(bytes);
}

// An empty name becomes "Note n", and the date is 1000 + n, so a higher number means a later
// material.
inline WidgetMaterial material(int n, std::string name = "", std::string category = "text") {
  WidgetMaterial m;
  m.id = idNumber(n);
  m.name = name.empty() ? "Note " + std::to_string(n) : std::move(name);
  m.category = std::move(category);
  m.source = "manual";
  m.date = Timestamp{1000.0 + n};
  m.width = 100;
  m.height = 60;
  return m;
}

inline WidgetSnapshot snapshotOf(std::vector<WidgetMaterial> materials) {
  return WidgetSnapshot(Timestamp{500}, "en", std::move(materials), {}, 0, 0, std::nullopt);
}

// A solid-colour PNG of w × h pixels.
inline void writePicture(const std::string& path, int w, int h, double r, double g, double b) {
  // Colour channels run from 0 to 1. The folder in the path must already exist, as Cairo does not
  // create it.
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
  cairo_t* context = cairo_create(surface);
  cairo_set_source_rgb(context, r, g, b);
  cairo_paint(context);
  cairo_destroy(context);
  cairo_surface_write_to_png(surface, path.c_str());
  cairo_surface_destroy(surface);
}

// The premultiplied ARGB pixel at (x, y).
inline std::uint32_t pixel(cairo_surface_t* surface, int x, int y) {
  // Cairo may hold pending drawing, so the surface is flushed before its memory is read directly.
  cairo_surface_flush(surface);
  const unsigned char* data = cairo_image_surface_get_data(surface);
  // The stride counts bytes and can exceed four per pixel, so the row is found in bytes before x
  // is counted in pixels. Coordinates must lie inside the surface.
  return reinterpret_cast<const std::uint32_t*>(data + static_cast<std::ptrdiff_t>(y) *
                                                           cairo_image_surface_get_stride(surface))[x];
}

// A provider environment over a fresh shared folder with a fixed clock.
struct ProviderFixture {
  stowpad::testing::TempDir temp;
  ProviderEnvironment environment;
  explicit ProviderFixture(double now = 10000) {
    environment.sharedFolder = temp / "MediumBox";
    environment.clock = [now] { return Timestamp{now}; };
  }
  // The shared folder must still be set, as the constructor leaves it.
  void publish(const WidgetSnapshot& snapshot) { snapshot.write(*environment.sharedFolder); }
};

// A replay in which each id falls from y + 300 to its pose in `poses`.
inline WidgetMotionReplay fallingReplay(const WidgetPoseMap& poses, const std::vector<std::string>& ids,
                                        std::optional<double> presentation) {
  std::vector<WidgetMotionFrame> frames;
  // Makes 31 frames over half a second. The height follows 1 - u², so a fall starts slowly and
  // speeds up: 300 above rest at i = 0, 225 at i = 15 and 0 at i = 30. The extra angle shrinks
  // evenly from 0.3 to 0, so the last frame is exactly the resting pose.
  for (int i = 0; i <= 30; ++i) {
    WidgetMotionFrame frame;
    frame.time = i / 60.0;
    const double u = i / 30.0;
    for (const std::string& id : ids) {
      WidgetPose pose = poses.at(id);
      pose.y += 300 * (1 - u * u);
      pose.angle += 0.3 * (1 - u);
      frame.poses[id] = pose;
    }
    frames.push_back(frame);
  }
  WidgetMotionReplay replay(idNumber(999), Timestamp{9000}, frames);
  // Without a presentation time, the date set by the replay's constructor stays.
  if (presentation) replay.presentationDate = Timestamp{*presentation};
  replay.arrivingIDs = ids;
  return replay;
}

}  // namespace stowpad::widget::testing
