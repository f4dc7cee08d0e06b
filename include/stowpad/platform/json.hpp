// Json: a JSON value as the tools exchange it (query arguments, MCP messages,
// command-line answers, the snapshot file). Objects keep their members in
// insertion order; writers decide the order they are printed in.
// Plain value; copies are independent; not synchronised.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace stowpad {

class Json {
 public:
  struct Member;
  using Array = std::vector<Json>;
  using Object = std::vector<Member>;

  enum class Type { null, boolean, integer, unsignedInteger, number, string, array, object };

  // Defined below, where Member is complete.
  Json();
  Json(std::nullptr_t);
  Json(bool value);
  Json(int value);
  Json(long value);
  Json(long long value);
  Json(unsigned long value);
  Json(unsigned long long value);
  Json(double value);
  Json(std::string value);
  Json(std::string_view value);
  Json(const char* value);
  Json(Array value);
  Json(Object value);

  static Json array();
  static Json object();

  Type type() const noexcept { return static_cast<Type>(value_.index()); }
  bool isNull() const noexcept { return type() == Type::null; }
  bool isBool() const noexcept { return type() == Type::boolean; }
  bool isString() const noexcept { return type() == Type::string; }
  bool isArray() const noexcept { return type() == Type::array; }
  bool isObject() const noexcept { return type() == Type::object; }
  // Any JSON number: signed, unsigned or floating.
  bool isNumber() const noexcept {
    return type() == Type::integer || type() == Type::unsignedInteger || type() == Type::number;
  }

  // Typed access; each returns nothing when the value is of another JSON type.
  std::optional<bool> boolValue() const noexcept;
  const std::string* stringValue() const noexcept { return std::get_if<std::string>(&value_); }
  // The number as a double (integers converted).
  std::optional<double> doubleValue() const noexcept;
  // The number as a signed 64-bit integer when it is one exactly: an integer literal in
  // range, or a floating value with no fraction that fits.
  std::optional<std::int64_t> integerValue() const noexcept;
  const Array* arrayValue() const noexcept { return std::get_if<Array>(&value_); }
  Array* arrayValue() noexcept { return std::get_if<Array>(&value_); }
  const Object* objectValue() const noexcept { return std::get_if<Object>(&value_); }
  Object* objectValue() noexcept { return std::get_if<Object>(&value_); }

  // The raw stored alternatives, for writers that must keep integers exact.
  const std::int64_t* int64Value() const noexcept { return std::get_if<std::int64_t>(&value_); }
  const std::uint64_t* uint64Value() const noexcept { return std::get_if<std::uint64_t>(&value_); }
  const double* rawDouble() const noexcept { return std::get_if<double>(&value_); }

  // Object member lookup: the last member with that key (as when reading, where a
  // repeated key overrides); null when absent or when this is no object.
  const Json* find(std::string_view key) const noexcept;
  Json* find(std::string_view key) noexcept;
  // Sets a member of an object, replacing an existing one. This must be an object.
  Json& set(std::string_view key, Json value);
  // Appends to an array. This must be an array.
  void push(Json value);

  friend bool operator==(const Json&, const Json&);

 private:
  std::variant<std::nullptr_t, bool, std::int64_t, std::uint64_t, double, std::string, Array, Object> value_;
};

struct Json::Member {
  std::string key;
  Json value;
  friend bool operator==(const Member&, const Member&) = default;
};

inline Json::Json() = default;
inline Json::Json(std::nullptr_t) {}
inline Json::Json(bool value) : value_(value) {}
inline Json::Json(int value) : value_(static_cast<std::int64_t>(value)) {}
inline Json::Json(long value) : value_(static_cast<std::int64_t>(value)) {}
inline Json::Json(long long value) : value_(static_cast<std::int64_t>(value)) {}
inline Json::Json(unsigned long value) : value_(static_cast<std::uint64_t>(value)) {}
inline Json::Json(unsigned long long value) : value_(static_cast<std::uint64_t>(value)) {}
inline Json::Json(double value) : value_(value) {}
inline Json::Json(std::string value) : value_(std::move(value)) {}
inline Json::Json(std::string_view value) : value_(std::string(value)) {}
inline Json::Json(const char* value) : value_(std::string(value)) {}
inline Json::Json(Array value) : value_(std::move(value)) {}
inline Json::Json(Object value) : value_(std::move(value)) {}
inline Json Json::array() { return Json(Array{}); }
inline Json Json::object() { return Json(Object{}); }

// The order in which object members are written.
enum class JsonKeyOrder {
  asGiven,  // the store's files: order carries no meaning
  sorted,   // the command line and MCP: ascending code-point order at every level
};

// Writes `value` compactly, the solidus escaped as "\/". Throws Error (json domain)
// when the value cannot be written: a non-finite number or text that is not UTF-8.
std::string writeJson(const Json& value, JsonKeyOrder order);

// Parses one complete JSON text strictly (RFC 8259, UTF-8, nothing but white space
// after the value). Throws Error (json domain) with the byte offset of the fault.
Json parseJson(std::string_view text);

}  // namespace stowpad
