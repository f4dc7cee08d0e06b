// Scenes: an entry painted again and again as a live window paints it, with the
// arrival transition from the entry before; and the plug-in's scene functions.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "plugin_views.hpp"
#include "view_painter.hpp"
#include "widget_fixtures.hpp"
#include "widget_scene.hpp"

namespace stowpad::widget {
namespace {

using namespace testing;

// Whether two ARGB32 surfaces of one size hold the same pixels.
bool samePixels(cairo_surface_t* a, cairo_surface_t* b) {
  const int width = cairo_image_surface_get_width(a);
  const int height = cairo_image_surface_get_height(a);
  // Surfaces of different sizes count as unequal, so the loops below never read a pixel outside
  // the smaller one.
  if (width != cairo_image_surface_get_width(b) || height != cairo_image_surface_get_height(b)) return false;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      if (pixel(a, x, y) != pixel(b, x, y)) return false;
    }
  }
  return true;
}

// A medium widget's timeline with one card arriving 30 seconds after `now`.
struct ArrivalTimeline : ProviderFixture {
  BoxTimeline timeline;
  ArrivalTimeline() : ProviderFixture(10000) {
    WidgetMaterial kept = material(1, "Kept");
    WidgetMaterial arriving = material(2, "Arriving");
    WidgetSnapshot snapshot = snapshotOf({kept, arriving});
    snapshot.sceneWidth = 354;
    snapshot.sceneHeight = 160;
    snapshot.poses[kept.id.string()] = {100, 40, 100, 60, 0.1, 1};
    snapshot.poses[arriving.id.string()] = {220, 50, 100, 60, -0.1, 2};
    snapshot.replay = fallingReplay(snapshot.poses, {arriving.id.string()}, 10030);
    // The timeline call below is given only the environment, not the snapshot, so the snapshot has
    // to be published first. The replay names just the arriving card and the time 10030, which is
    // 30 seconds after the fixture's 10000.
    publish(snapshot);
    timeline = BoxProvider::timeline(BoxConfiguration{}, {364, 170}, environment);
  }
  ViewEnvironment view(bool reduceMotion = false) const {
    ViewEnvironment out;
    out.sharedFolder = environment.sharedFolder;
    out.reduceMotion = reduceMotion;
    return out;
  }
};

TEST(WidgetSceneTest, SettledSceneIsWhatTheViewPainterPaints) {
  ArrivalTimeline fixture;
  // This is an assertion rather than an expectation because the code below indexes entries 0 and
  // 1.
  ASSERT_EQ(fixture.timeline.entries.size(), 2u);
  for (double scale : {1.0, 2.0}) {
    WidgetScene scene(&fixture.timeline.entries[0], fixture.timeline.entries[1], fixture.view());
    ViewPainter painter;
    SurfaceHandle expected = painter.paint(buildWidgetView(fixture.timeline.entries[1], fixture.view()), scale);
    // The exact transition duration is the boundary case: the first moment at which the scene must
    // already match the plain painter, just as it does long afterwards and at infinity.
    for (double seconds : {double{INFINITY}, 10.0, scene.transitionDuration()}) {
      SurfaceHandle painted = scene.paint(seconds, scale);
      ASSERT_TRUE(painted);
      EXPECT_TRUE(samePixels(painted.get(), expected.get())) << "scale " << scale << " seconds " << seconds;
    }
  }
}

TEST(WidgetSceneTest, TransitionStartsAtTheEntranceAndFollowsTheTimingCurve) {
  ArrivalTimeline fixture;
  WidgetScene scene(&fixture.timeline.entries[0], fixture.timeline.entries[1], fixture.view());
  const std::optional<WidgetMotionReplay::FallTiming> timing = scene.view().animation;
  ASSERT_TRUE(timing);
  EXPECT_EQ(scene.transitionDuration(), timing->duration);
  // Progress is held to the range 0 to 1: a time before the start gives 0, and a time that is not
  // a number counts as settled and gives 1.
  EXPECT_EQ(scene.progress(0), 0);
  EXPECT_EQ(scene.progress(-1), 0);
  EXPECT_EQ(scene.progress(timing->duration), 1);
  EXPECT_EQ(scene.progress(NAN), 1);
  // Half the duration is a linear 0.5, which has to pass through the curve built from the timing's
  // two control values instead of being returned as it is.
  EXPECT_DOUBLE_EQ(scene.progress(timing->duration / 2), timingCurve(timing->first, timing->second, 0.5));

  SurfaceHandle start = scene.paint(0, 1);
  SurfaceHandle middle = scene.paint(timing->duration / 2, 1);
  SurfaceHandle end = scene.paint(timing->duration, 1);
  EXPECT_FALSE(samePixels(start.get(), end.get()));
  EXPECT_FALSE(samePixels(middle.get(), end.get()));
}

TEST(WidgetSceneTest, NoTransitionWithoutPreviousEntryOrUnderReducedMotion) {
  ArrivalTimeline fixture;
  struct Case {
    const char* name;
    bool previous;
    bool reduceMotion;
  };
  // Each case removes one condition for motion: the first allows motion but has no entry to come
  // from, the second has that entry but reduces motion.
  for (const Case& c : {Case{"no previous entry", false, false}, Case{"reduced motion", true, true}}) {
    WidgetScene scene(c.previous ? &fixture.timeline.entries[0] : nullptr, fixture.timeline.entries[1],
                      fixture.view(c.reduceMotion));
    EXPECT_EQ(scene.transitionDuration(), 0) << c.name;
    // With a duration of 0, time 0 is both start and end, and the end must win, or the first frame
    // would show an entrance that never plays.
    EXPECT_EQ(scene.progress(0), 1) << c.name;
    SurfaceHandle first = scene.paint(0, 1);
    SurfaceHandle settled = scene.paint(INFINITY, 1);
    EXPECT_TRUE(samePixels(first.get(), settled.get())) << c.name;
  }
}

TEST(WidgetSceneTest, PluginPaintsIntoTheHostsPixelsAndRefusesBadBuffers) {
  ArrivalTimeline fixture;
  StowpadWidgetTimeline timeline{fixture.timeline, fixture.environment.sharedFolder};
  const StowpadWidgetContext context{STOWPAD_WIDGET_FAMILY_MEDIUM, 364, 170, NAN};
  const StowpadWidgetViewOptions options{STOWPAD_WIDGET_RENDERING_FULL_COLOR, 0, 2};
  StowpadWidgetScene* scene = plugin::makeScene(&timeline, 1, &context, &options);
  ASSERT_NE(scene, nullptr);
  EXPECT_GT(plugin::sceneTransitionDuration(scene), 0);
  // The timeline holds two entries, so index 2 is the first one past the end.
  EXPECT_EQ(plugin::makeScene(&timeline, 2, &context, &options), nullptr);
  // The reporting call says why there is no scene.
  char* why = nullptr;
  EXPECT_EQ(plugin::makeSceneReporting(&timeline, 2, &context, &options, &why), nullptr);
  ASSERT_NE(why, nullptr);
  EXPECT_STREQ(why, "no timeline or no such entry");
  std::free(why);

  // A buffer wider than the widget, with a longer row than needed: the widget
  // lands top-left at scale 2, the rest stays transparent.
  const int width = 800;
  const int height = 400;
  // Each row takes 800 * 4 + 64 = 3264 bytes, so a painter that assumed tightly packed rows would
  // drift further off with each row.
  const int stride = width * 4 + 64;
  // The non-zero fill makes any pixel that painting leaves untouched show up in the transparency
  // checks below.
  std::vector<unsigned char> pixels(static_cast<std::size_t>(stride) * height, 0xAB);
  char* error = nullptr;
  ASSERT_EQ(plugin::paintScene(scene, INFINITY, pixels.data(), width, height, stride, &error), 0);
  // This surface wraps the vector's memory without copying it, so the vector must outlive it.
  SurfaceHandle buffer(cairo_image_surface_create_for_data(pixels.data(), CAIRO_FORMAT_ARGB32, width, height, stride));
  WidgetScene reference(&fixture.timeline.entries[0], fixture.timeline.entries[1], plugin::viewEnvironment(&timeline, &context, &options));
  SurfaceHandle expected = reference.paint(INFINITY, 2);
  bool same = true;
  // The widget covers 364 * 2 = 728 by 170 * 2 = 340 pixels of the buffer.
  for (int y = 0; y < 340 && same; ++y) {
    for (int x = 0; x < 728 && same; ++x) same = pixel(buffer.get(), x, y) == pixel(expected.get(), x, y);
  }
  EXPECT_TRUE(same);
  // The first point lies beyond the widget both ways; the second is within its width but below row
  // 340.
  EXPECT_EQ(pixel(buffer.get(), 790, 390), 0u);
  EXPECT_EQ(pixel(buffer.get(), 100, 350), 0u);

  struct Bad {
    int width, height, stride;
  };
  // In order: no width, no height, a stride below 16 * 4 = 64, a stride that is not a multiple of
  // 4, and a width of 20000 whose stride is exactly enough, so that only its size can be refused.
  for (const Bad& bad : {Bad{0, 10, 64}, Bad{10, 0, 64}, Bad{16, 16, 60}, Bad{16, 16, 66}, Bad{20000, 1, 80000}}) {
    error = nullptr;
    EXPECT_EQ(plugin::paintScene(scene, 0, pixels.data(), bad.width, bad.height, bad.stride, &error), -1)
        << bad.width << "x" << bad.height << " stride " << bad.stride;
    ASSERT_NE(error, nullptr);
    // Each refusal allocates its own message, which the caller frees.
    std::free(error);
  }
  error = nullptr;
  // The buffer description is valid here, 16 pixels at 4 bytes matching the stride of 64, so the
  // missing scene is the sole reason to refuse.
  EXPECT_EQ(plugin::paintScene(nullptr, 0, pixels.data(), 16, 16, 64, &error), -1);
  std::free(error);
  plugin::releaseScene(scene);
}

}  // namespace
}  // namespace stowpad::widget
