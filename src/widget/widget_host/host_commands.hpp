// The host's commands: describe (the registration as JSON), render (a timeline
// as PNGs plus timeline.json) and open (what a tap does).
// Used by one thread.
#pragma once

#include <sys/types.h>

#include <optional>
#include <ostream>
#include <string>

#include "stowpad/platform/error.hpp"
#include "stowpad/widget/stowpad_widget.h"

namespace stowpad::host {

// Family sizes in points.
struct FamilySize {
  double width;
  double height;
};
FamilySize familySize(StowpadWidgetFamily family) noexcept;
const char* familyText(StowpadWidgetFamily family) noexcept;
std::optional<StowpadWidgetFamily> parseFamily(const std::string& text) noexcept;

// The four raw values of one widget instance. Unset values are the defaults.
struct InstanceConfiguration {
  std::optional<std::string> scope;
  std::optional<std::string> source;
  std::optional<std::string> type;
  std::optional<bool> favoritesOnly;
};

// Reads an instance's configuration file: a JSON object with "scope", "source",
// "type" (texts) and "favoritesOnly" (a flag). A member of the wrong JSON type is
// left unset, as is everything when the file is not a JSON object; the plug-in
// replaces unset and unknown values by the defaults. Throws stowpad::Error when the
// file cannot be read.
InstanceConfiguration readConfiguration(const std::string& path);
// The same rules for the file's text; never throws for bad text.
InstanceConfiguration parseConfiguration(std::string_view text);

void describe(const StowpadWidgetRegistration& registration, std::ostream& out);

struct RenderRequest {
  StowpadWidgetFamily family = STOWPAD_WIDGET_FAMILY_MEDIUM;
  InstanceConfiguration configuration;
  StowpadWidgetRenderingMode renderingMode = STOWPAD_WIDGET_RENDERING_FULL_COLOR;
  bool reduceMotion = false;
  std::optional<double> now;  // seconds since 2001
  std::string outputDirectory;
  bool logToStandardError = false;
};

// Builds the timeline, writes entry-N.png per entry, the arrival frames when
// the timeline has two entries, and timeline.json. Returns the number of
// entries. Throws stowpad::Error on failure.
std::size_t render(const StowpadWidgetRegistration& registration, const RenderRequest& request, std::ostream& out);

// Hands the plug-in's widget URL to xdg-open as an argument (no shell) after
// checking its scheme. Returns xdg-open's exit status. Throws stowpad::Error when
// there is no valid URL or xdg-open cannot be started.
int open(const StowpadWidgetRegistration& registration, std::ostream& out);

// The plug-in's widget URL after the scheme check. Throws stowpad::Error when there is
// no valid URL.
std::string widgetUrl(const StowpadWidgetRegistration& registration);

// Starts xdg-open with `url` as its one argument (no shell) and returns its
// process id; the caller reaps it. Throws stowpad::Error when it cannot be started.
pid_t startUrlOpener(const std::string& url);

bool isValidScheme(const std::string& url) noexcept;

// ": " + the failure message `error` a plug-in call handed out (which this frees), or
// "" when it gave none.
std::string failureReason(const StowpadWidgetRegistration& registration, char* error);

}  // namespace stowpad::host
