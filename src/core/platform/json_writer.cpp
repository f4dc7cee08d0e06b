/*
 * Builds JSON text by appending to one string, with no whitespace between tokens. Two flags carry
 * the punctuation state: one says that a comma is due before the next item, the other that a key
 * has just been written and its value must follow directly. Callers supply keys and values in
 * document order and balance each begin with its end, since nesting is not checked. writeJson
 * drives the same calls recursively from a Json tree.
 */
#include "stowpad/platform/json_writer.hpp"

#include <algorithm>
#include <cassert>
#include <charconv>
#include <cmath>
#include <cstring>

#include "stowpad/platform/json_reader.hpp"
#include "core/platform/byte_scan.hpp"
#include "stowpad/platform/error.hpp"
#include "stowpad/platform/json.hpp"

namespace stowpad {

// Runs before each key, value or opening bracket. For {"a":1,"b":2} the comma before "b" is due
// because 1 was written; the value 2 then finds afterKey_ set, clears it and gets no comma.
void JsonWriter::separate() {
  if (afterKey_) {
    afterKey_ = false;
    return;
  }
  if (needComma_) out_.push_back(',');
}

void JsonWriter::beginObject() {
  separate();
  out_.push_back('{');
  needComma_ = false;
}

// The closed object is itself an item of its parent, so a comma is due next whatever was inside,
// even nothing. That is why no stack of nesting levels is needed.
void JsonWriter::endObject() {
  out_.push_back('}');
  needComma_ = true;
}

void JsonWriter::beginArray() {
  separate();
  out_.push_back('[');
  needComma_ = false;
}

void JsonWriter::endArray() {
  out_.push_back(']');
  needComma_ = true;
}

void JsonWriter::key(std::string_view name) {
  separate();
  appendEscaped(out_, name);
  out_.push_back(':');
  afterKey_ = true;
}

// The name is copied without escaping or checking, so it must hold nothing that JSON requires to
// be escaped.
void JsonWriter::plainKey(std::string_view name) {
  separate();
  out_.push_back('"');
  out_.append(name);
  out_.append("\":", 2);
  afterKey_ = true;
}

void JsonWriter::null() {
  separate();
  out_.append("null");
  needComma_ = true;
}

void JsonWriter::boolean(bool value) {
  separate();
  out_.append(value ? "true" : "false");
  needComma_ = true;
}

void JsonWriter::integer(std::int64_t value) {
  separate();
  // The longest 64-bit value takes 20 characters, sign included, so the conversion cannot run out
  // of room and its error code is not looked at.
  char buffer[24];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  out_.append(buffer, result.ptr);
  needComma_ = true;
}

void JsonWriter::unsignedInteger(std::uint64_t value) {
  separate();
  char buffer[24];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  out_.append(buffer, result.ptr);
  needComma_ = true;
}

void JsonWriter::number(double value) {
  // Checked before separate(), so a refused number leaves the text and the comma state untouched.
  if (!std::isfinite(value)) throw Error::json("The value can't be written as JSON: a number is not finite.");
  separate();
  char buffer[kMaxNumberLength];
  out_.append(buffer, formatNumber(value, buffer));
  needComma_ = true;
}

char* JsonWriter::formatNumber(double value, char* into) noexcept {
  // Shortest text that reads back to the same double: plain digits for ordinary
  // magnitudes (dates are written 726000000.5, not 7.260000005e+08), an exponent
  // only for very large or very small values.
  const double magnitude = std::fabs(value);
  // Zero is named separately because it falls below 1e-4 and would otherwise get an exponent. The
  // upper bound is 2^53. So 3.0 gives 3, and 0.00005 gives 5e-05.
  const bool plain = magnitude == 0 || (magnitude >= 1e-4 && magnitude < 9007199254740992.0);
  return std::to_chars(into, into + kMaxNumberLength, value,
                       plain ? std::chars_format::fixed : std::chars_format::scientific)
      .ptr;
}

void JsonWriter::string(std::string_view value) {
  separate();
  appendEscaped(out_, value);
  needComma_ = true;
}

void JsonWriter::plainString(std::string_view value) {
  assert(std::ranges::all_of(value, [](char c) { return c > ' ' && c < 0x7F && c != '"' && c != '\\' && c != '/'; }));
  separate();
  out_.push_back('"');
  out_.append(value);
  out_.push_back('"');
  needComma_ = true;
}

// The text must already be one complete JSON value: it is copied unchecked and then counts as an
// item for the next comma.
void JsonWriter::raw(std::string_view json) {
  separate();
  out_.append(json);
  needComma_ = true;
}

void JsonWriter::appendEscaped(std::string& out, std::string_view value) {
  static constexpr char kHex[] = "0123456789abcdef";
  const auto* s = reinterpret_cast<const unsigned char*>(value.data());
  const std::size_t n = value.size();
  bool sawHigh = false;
  out.push_back('"');
  for (std::size_t at = 0;;) {
    // Stretches without special bytes are copied in one append; a result of n means that the rest
    // was plain.
    const std::size_t special = byte_scan::findSpecial<true>(s, at, n, sawHigh);
    out.append(value.data() + at, special - at);
    if (special == n) break;
    const unsigned char c = s[special];
    switch (c) {
      case '"': out.append("\\\""); break;
      case '\\': out.append("\\\\"); break;
      case '/': out.append("\\/"); break;
      case '\b': out.append("\\b"); break;
      case '\f': out.append("\\f"); break;
      case '\n': out.append("\\n"); break;
      case '\r': out.append("\\r"); break;
      case '\t': out.append("\\t"); break;
      default:
        out.append("\\u00");
        out.push_back(kHex[c >> 4]);
        out.push_back(kHex[c & 0xF]);
    }
    at = special + 1;
  }
  out.push_back('"');
  // Checked once at the end: a text that fails leaves an output the caller discards.
  if (sawHigh && !isValidUtf8(value)) throw Error::json("The value can't be written as JSON: a text is not valid UTF-8.");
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
      // Sorting pointers leaves the const tree alone and copies no members. The sort is stable, so
      // duplicate keys are all written, in their stored order.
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

// If a number or text is refused, the exception discards the local writer and its partial output.
std::string writeJson(const Json& value, JsonKeyOrder order) {
  JsonWriter writer;
  writeValue(writer, value, order);
  return writer.take();
}

}  // namespace stowpad
