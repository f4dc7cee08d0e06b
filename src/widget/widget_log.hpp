// The widget's logging: one information line per timeline build, written to a
// sink. The default sink is syslog(3) with the bundle identifier as ident and
// the category "widget" in the ident ("stowpad/widget"); hosts and tests may
// put their own sink in its place.
// A sink is used from the thread that builds a timeline.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "stowpad/snapshot/widget_box_filter.hpp"

namespace stowpad::widget {

class LogSink {
 public:
  virtual ~LogSink() = default;
  // Whether information lines are wanted; when not, they are not even built.
  virtual bool informationEnabled() const noexcept = 0;
  virtual void information(std::string_view line) noexcept = 0;
};

// syslog(3), priority LOG_INFO, facility LOG_USER. Information is enabled when
// the process's log mask lets LOG_INFO through.
class SyslogSink final : public LogSink {
 public:
  bool informationEnabled() const noexcept override;
  void information(std::string_view line) noexcept override;
};

// "Box timeline build=<build> scope=<scope> source=<source> type=<type>
// favorites=<true|false> count=<count> poses=<poses>"; the build is "?" when
// the build number is empty (not set).
std::string timelineLogLine(std::string_view buildNumber, const WidgetBoxFilter& filter, std::size_t count,
                            std::size_t poses);

}  // namespace stowpad::widget
