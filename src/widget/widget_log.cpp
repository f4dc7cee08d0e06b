/*
 * Sends information lines to syslog, with a check of the process's log mask that lets a caller
 * skip building a line nobody wants, and puts together the timeline summary from a build number, a
 * filter and two counts.
 */
#include "widget_log.hpp"

#include <syslog.h>

#include <mutex>

#include "stowpad/build_settings.hpp"

namespace stowpad::widget {

bool SyslogSink::informationEnabled() const noexcept {
  // setlogmask(0) reads the mask without changing it.
  return (::setlogmask(0) & LOG_MASK(LOG_INFO)) != 0;
}

void SyslogSink::information(std::string_view line) noexcept {
  static std::once_flag opened;
  // openlog() may keep the pointer instead of copying the text, so the ident must outlive the
  // call; call_once keeps concurrent first lines from opening the log twice.
  static const std::string ident = std::string(build::kBundleIdentifier) + "/widget";
  std::call_once(opened, [] { ::openlog(ident.c_str(), LOG_PID, LOG_USER); });
  ::syslog(LOG_INFO, "%.*s", static_cast<int>(line.size()), line.data());
}

std::string timelineLogLine(std::string_view buildNumber, const WidgetBoxFilter& filter, std::size_t count,
                            std::size_t poses) {
  std::string line = "Box timeline build=";
  line += buildNumber.empty() ? std::string_view("?") : buildNumber;
  line += " scope=" + filter.scope;
  line += " source=" + filter.source;
  line += " type=" + filter.type;
  // The %{bool}d formatter shows a flag as true or false.
  line += filter.favoritesOnly ? " favorites=true" : " favorites=false";
  line += " count=" + std::to_string(count);
  line += " poses=" + std::to_string(poses);
  return line;
}

}  // namespace stowpad::widget
