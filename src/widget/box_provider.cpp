/*
 * Builds timeline entries from the shared snapshot: load reads it, narrows it by the configured
 * filter and has the renderer make the pile. When an arrival is still to be presented, timeline
 * puts a second entry in front that shows the pile without the arriving cards. The clock is read
 * again after the slower steps, because reading and rendering can use up the time left before the
 * presentation.
 */
#include "box_provider.hpp"

#include <algorithm>
#include <unordered_set>

#include "stowpad/build_settings.hpp"

namespace stowpad::widget {

ProviderEnvironment ProviderEnvironment::system() {
  // The environment keeps a bare pointer to the sink, so the sink is static and outlives every
  // copy of it.
  static SyslogSink syslogSink;
  ProviderEnvironment environment;
  environment.sharedFolder = WidgetSnapshot::sharedDirectory();
  environment.clock = [] { return Timestamp::now(); };
  environment.log = &syslogSink;
  environment.buildNumber = build::kBundleVersion;
  return environment;
}

namespace BoxProvider {
namespace {

RenderedPile::Size canvasFor(RenderedPile::Size size) {
  return {size.width - canvasInset, size.height - canvasInset};
}

std::string idText(const Uuid& id) {
  const auto text = id.text();
  return std::string(text.data(), text.size());
}

}  // namespace

WidgetSnapshot fallbackSnapshot(Timestamp now) {
  return WidgetSnapshot(now, "en", {}, {}, 592, 480, std::nullopt);
}

// Touches neither the shared folder nor the renderer, so the entry is an empty scene without a
// pile.
BoxEntry placeholder(Timestamp now) {
  BoxEntry entry;
  entry.date = now;
  entry.snapshot = fallbackSnapshot(now);
  entry.filter = WidgetBoxFilter{};
  entry.filter.source = "all";
  entry.filter.type = "all";
  entry.filter.favoritesOnly = false;
  entry.filter.scope = "today";
  return entry;
}

BoxEntry load(const BoxConfiguration& configuration, RenderedPile::Size size,
              const ProviderEnvironment& environment) {
  const Timestamp now = environment.clock();
  std::optional<WidgetSnapshot> read = WidgetSnapshot::read(environment.sharedFolder);
  // Without a readable snapshot the widget still gets an entry, just with no materials.
  WidgetSnapshot snapshot = read ? std::move(*read) : fallbackSnapshot(now);

  BoxEntry entry;
  entry.date = now;
  entry.filter = configuration.filter();
  entry.snapshot = std::move(snapshot).filtered(entry.filter);
  // The renderer is handed the entry itself, so the filter and the narrowed snapshot must be set
  // by now.
  entry.pile = environment.renderer.make(entry, canvasFor(size), environment.sharedFolder);
  return entry;
}

BoxEntry snapshot(const BoxConfiguration& configuration, RenderedPile::Size size,
                  const ProviderEnvironment& environment) {
  return load(configuration, size, environment);
}

BoxTimeline timeline(const BoxConfiguration& configuration, RenderedPile::Size size,
                     const ProviderEnvironment& environment) {
  BoxEntry entry = load(configuration, size, environment);

  // The level is asked first so that the selection is not counted for a line nobody records.
  if (environment.log != nullptr && environment.log->informationEnabled()) {
    environment.log->information(timelineLogLine(environment.buildNumber, entry.filter,
                                                 entry.snapshot.selected(entry.filter).size(),
                                                 entry.snapshot.poses.size()));
  }

  BoxTimeline result;
  const Timestamp now = environment.clock();
  result.reloadAfter = Timestamp{now.seconds + reloadInterval};

  // A reference into entry, so entry must not be moved while replay is still in use.
  const std::optional<WidgetMotionReplay>& replay = entry.snapshot.replay;
  // A presentation date that has been reached, or an empty list of arrivals, leaves nothing to
  // wait for.
  bool presenting = replay && replay->presentationDate && *replay->presentationDate > now &&
                    replay->arrivingIDs && !replay->arrivingIDs->empty();
  if (presenting) {
    // At least one arriving card must be in the narrowed snapshot and match the filter; otherwise
    // both entries would show the same cards.
    presenting = std::any_of(entry.snapshot.materials.begin(), entry.snapshot.materials.end(),
                             [&](const WidgetMaterial& material) {
                               const std::string id = idText(material.id);
                               return std::find(replay->arrivingIDs->begin(), replay->arrivingIDs->end(), id) !=
                                          replay->arrivingIDs->end() &&
                                      entry.filter.matches(material);
                             });
  }

  if (presenting) {
    BoxEntry before;
    before.snapshot = entry.snapshot;
    // Without its replay the earlier entry cannot start the arrival ahead of time. The original in
    // entry stays intact and is still read below.
    before.snapshot.replay.reset();
    const std::unordered_set<std::string> arriving(replay->arrivingIDs->begin(), replay->arrivingIDs->end());
    std::erase_if(before.snapshot.materials,
                  [&](const WidgetMaterial& material) { return arriving.contains(idText(material.id)); });
    std::erase_if(before.snapshot.poses, [&](const auto& pose) { return arriving.contains(pose.first); });
    if (!replay->frames.empty()) {
      // Puts the cards already lying there back where the recording starts: one now at y 300 that
      // the first frame has at 280 is shown at 280, so it does not jump when the replay begins.
      // Keys without a pose here are passed over, which keeps arriving cards out.
      for (const auto& [key, pose] : replay->frames.front().poses) {
        const auto present = before.snapshot.poses.find(key);
        if (present != before.snapshot.poses.end()) present->second = pose;
      }
    }
    before.date = now;
    before.filter = entry.filter;
    before.pile = environment.renderer.make(before, canvasFor(size), environment.sharedFolder);

    const Timestamp presentation = *replay->presentationDate;
    // Rendering may have run past the presentation date. The earlier entry is then dropped and the
    // arrival shown at once by the single entry below. Otherwise the entries stand in order of
    // date, the second due exactly at the presentation.
    if (environment.clock() < presentation) {
      entry.date = presentation;
      result.entries.push_back(std::move(before));
      result.entries.push_back(std::move(entry));
      return result;
    }
  }

  // Dated anew, since the date set by load is older than the work done since.
  entry.date = environment.clock();
  result.entries.push_back(std::move(entry));
  return result;
}

}  // namespace BoxProvider
}  // namespace stowpad::widget
