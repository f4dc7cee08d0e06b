#include "core/platform/json_writer.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>

#include "core/platform/json_reader.hpp"
#include "stowpad/error.hpp"
#include "stowpad/json.hpp"

namespace stowpad {

void JsonWriter::separate() {
  if (afterKey_) {
    afterKey_ = false;
    return;
  }
  if (!hasValue_.empty()) {
    if (hasValue_.back()) out_.push_back(',');
    hasValue_.back() = true;
  }
}

void JsonWriter::beginObject() {
  separate();
  out_.push_back('{');
  hasValue_.push_back(false);
}

void JsonWriter::endObject() {
  out_.push_back('}');
  hasValue_.pop_back();
}

void JsonWriter::beginArray() {
  separate();
  out_.push_back('[');
  hasValue_.push_back(false);
}

void JsonWriter::endArray() {
  out_.push_back(']');
  hasValue_.pop_back();
}

void JsonWriter::key(std::string_view name) {
  separate();
  escape(name);
  out_.push_back(':');
  afterKey_ = true;
}

void JsonWriter::null() {
  separate();
  out_.append("null");
}

void JsonWriter::boolean(bool value) {
  separate();
  out_.append(value ? "true" : "false");
}

void JsonWriter::integer(std::int64_t value) {
  separate();
  char buffer[24];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  out_.append(buffer, result.ptr);
}

void JsonWriter::unsignedInteger(std::uint64_t value) {
  separate();
  char buffer[24];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  out_.append(buffer, result.ptr);
}

void JsonWriter::number(double value) {
  if (!std::isfinite(value)) throw Error::json("The value can't be written as JSON: a number is not finite.");
  separate();
  // Shortest text that reads back to the same double: plain digits for ordinary
  // magnitudes (dates are written 726000000.5, not 7.260000005e+08), an exponent
  // only for very large or very small values.
  char buffer[400];
  const double magnitude = std::fabs(value);
  const bool plain = magnitude == 0 || (magnitude >= 1e-4 && magnitude < 9007199254740992.0);
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value,
                                    plain ? std::chars_format::fixed : std::chars_format::scientific);
  out_.append(buffer, result.ptr);
}

void JsonWriter::string(std::string_view value) {
  separate();
  escape(value);
}

void JsonWriter::raw(std::string_view json) {
  separate();
  out_.append(json);
}

void JsonWriter::escape(std::string_view value) {
  if (!isValidUtf8(value)) throw Error::json("The value can't be written as JSON: a text is not valid UTF-8.");
  static constexpr char kHex[] = "0123456789abcdef";
  out_.push_back('"');
  std::size_t runStart = 0;
  for (std::size_t i = 0; i < value.size(); ++i) {
    const auto c = static_cast<unsigned char>(value[i]);
    if (c >= 0x20 && c != '"' && c != '\\' && c != '/') continue;
    out_.append(value.data() + runStart, i - runStart);
    runStart = i + 1;
    switch (c) {
      case '"': out_.append("\\\""); break;
      case '\\': out_.append("\\\\"); break;
      case '/': out_.append("\\/"); break;
      case '\b': out_.append("\\b"); break;
      case '\f': out_.append("\\f"); break;
      case '\n': out_.append("\\n"); break;
      case '\r': out_.append("\\r"); break;
      case '\t': out_.append("\\t"); break;
      default:
        out_.append("\\u00");
        out_.push_back(kHex[c >> 4]);
        out_.push_back(kHex[c & 0xF]);
    }
  }
  out_.append(value.data() + runStart, value.size() - runStart);
  out_.push_back('"');
}

namespace {

void writeValue(JsonWriter& writer, const Json& value, JsonKeyOrder order) {
  switch (value.type()) {
    case Json::Type::null: writer.null(); return;
    case Json::Type::boolean: writer.boolean(*value.boolValue()); return;
    case Json::Type::integer: writer.integer(*value.int64Value()); return;
    case Json::Type::unsignedInteger: writer.unsignedInteger(*value.uint64Value()); return;
    case Json::Type::number: writer.number(*value.rawDouble()); return;
    case Json::Type::string: writer.string(*value.stringValue()); return;
    case Json::Type::array:
      writer.beginArray();
      for (const Json& element : *value.arrayValue()) writeValue(writer, element, order);
      writer.endArray();
      return;
    case Json::Type::object: {
      const Json::Object& members = *value.objectValue();
      std::vector<const Json::Member*> ordered;
      ordered.reserve(members.size());
      for (const auto& member : members) ordered.push_back(&member);
      if (order == JsonKeyOrder::sorted) {
        // Byte order of UTF-8 is code-point order.
        std::stable_sort(ordered.begin(), ordered.end(),
                         [](const Json::Member* a, const Json::Member* b) { return a->key < b->key; });
      }
      writer.beginObject();
      for (const Json::Member* member : ordered) {
        writer.key(member->key);
        writeValue(writer, member->value, order);
      }
      writer.endObject();
      return;
    }
  }
}

}  // namespace

std::string writeJson(const Json& value, JsonKeyOrder order) {
  JsonWriter writer;
  writeValue(writer, value, order);
  return writer.take();
}

}  // namespace stowpad
