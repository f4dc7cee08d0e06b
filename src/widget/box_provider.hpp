// BoxProvider: answers the host's three questions (placeholder, snapshot for the
// gallery, timeline for the live widget) from the snapshot file in the shared
// folder. A timeline has one entry, or two when an arrival is scheduled for a
// moment still to come (the box before the arrival now, and with it at that
// moment), and asks to be rebuilt 900 seconds later.
// Keeps no state; every call rereads the file. Safe from any thread as long as
// the environment's sink and clock are.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "box_configuration.hpp"
#include "box_entry.hpp"
#include "rendered_pile.hpp"
#include "widget_log.hpp"

namespace stowpad::widget {

// What the provider reads from its surroundings, so that tests can set it.
struct ProviderEnvironment {
  std::optional<std::string> sharedFolder;  // WidgetSnapshot::sharedDirectory()
  std::function<Timestamp()> clock;         // the current time
  LogSink* log = nullptr;                   // null: nothing is logged
  std::string buildNumber;                  // empty: not set ("?" in the log)
  PileRenderer renderer;                    // how piles are painted

  // The environment of the installed plug-in: the shared folder, the system
  // clock, syslog and the build settings.
  static ProviderEnvironment system();
};

struct BoxTimeline {
  std::vector<BoxEntry> entries;
  Timestamp reloadAfter;
};

namespace BoxProvider {

inline constexpr double reloadInterval = 900;
inline constexpr double canvasInset = 10;

// The snapshot used when none can be read: no materials, scene 592 × 480, "en".
WidgetSnapshot fallbackSnapshot(Timestamp now);

// Date now, the fallback snapshot, the default filter, no pile. Reads no file.
BoxEntry placeholder(Timestamp now);

// Reads the snapshot (or uses the fallback one), narrows it for the
// configuration's filter and pre-renders the pile for `size` less 10 points.
BoxEntry load(const BoxConfiguration& configuration, RenderedPile::Size size, const ProviderEnvironment& environment);

// load(), for the widget gallery: no log line, one entry.
BoxEntry snapshot(const BoxConfiguration& configuration, RenderedPile::Size size,
                  const ProviderEnvironment& environment);

// The live timeline (see the file comment), logging one information line.
BoxTimeline timeline(const BoxConfiguration& configuration, RenderedPile::Size size,
                     const ProviderEnvironment& environment);

}  // namespace BoxProvider
}  // namespace stowpad::widget
