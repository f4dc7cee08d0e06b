// ShowTrace: what a live widget did, one JSON object per line on standard
// output ({"event":NAME,"at":SECONDS_SINCE_2001,...}), for tests, benchmarks
// and curious users (`show --trace`). Silent unless enabled.
// Used by one thread.
#pragma once

#include <cstdio>
#include <functional>
#include <string_view>

#include "stowpad/platform/json_writer.hpp"
#include "stowpad/platform/timestamp.hpp"

namespace stowpad::host {

// The process's resident set in kilobytes (VmRSS of /proc/self/status); 0 when
// it cannot be read.
inline long residentKilobytes() {
  FILE* status = std::fopen("/proc/self/status", "r");
  if (status == nullptr) return 0;
  char line[256];
  long kilobytes = 0;
  while (std::fgets(line, sizeof line, status) != nullptr) {
    if (std::sscanf(line, "VmRSS: %ld kB", &kilobytes) == 1) break;
  }
  std::fclose(status);
  return kilobytes;
}

class ShowTrace {
 public:
  explicit ShowTrace(bool enabled) noexcept : enabled_(enabled) {}
  bool enabled() const noexcept { return enabled_; }

  // Writes one line: the event's name, the time, then what `fields` adds.
  void event(std::string_view name, const std::function<void(JsonWriter&)>& fields = {}) const {
    if (!enabled_) return;
    JsonWriter out;
    out.beginObject();
    out.plainKey("event");
    out.string(name);
    out.plainKey("at");
    out.number(Timestamp::now().seconds);
    if (fields) fields(out);
    out.endObject();
    std::fputs(out.text().c_str(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
  }

 private:
  bool enabled_;
};

}  // namespace stowpad::host
