// JSON forms of the widget's values for hosts and tests: the view tree, an
// entry's summary and a pile's layers. Compact, keys in a fixed order.
#pragma once

#include <string>

#include "box_entry.hpp"
#include "view_tree.hpp"
#include "stowpad/platform/json_writer.hpp"

namespace stowpad::widget {

void writeViewJson(JsonWriter& out, const WidgetView& view);
std::string viewJson(const WidgetView& view);

}  // namespace stowpad::widget
