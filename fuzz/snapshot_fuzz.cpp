// The widget snapshot: decoding never throws; what decodes encodes and decodes back
// to the same snapshot, and filtering it for any widget works.
#include <cstdint>
#include <string>

#include "fuzz_support.hpp"
#include "stowpad/platform/error.hpp"
#include "stowpad/snapshot/widget_box_filter.hpp"
#include "stowpad/snapshot/widget_snapshot.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace stowpad;
  const auto snapshot = WidgetSnapshot::decode(std::string_view(reinterpret_cast<const char*>(data), size));
  if (!snapshot) return 0;
  std::string encoded;
  try {
    encoded = snapshot->encoded();
  } catch (const Error&) {
    fuzzing::require(false, "a decoded snapshot encodes");
  }
  fuzzing::require(WidgetSnapshot::decode(encoded) == snapshot, "a snapshot survives a round trip");
  const WidgetBoxFilter filter{};
  const WidgetSnapshot narrowed = snapshot->filtered(filter);
  fuzzing::require(narrowed.materials.size() <= snapshot->materials.size(), "filtering only removes materials");
  (void)snapshot->selected(filter);
  return 0;
}
