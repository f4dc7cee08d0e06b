/*
 * Holds the accessors of a JSON value kept in a std::variant: getters give a result only when the
 * held alternative fits or converts exactly enough, and find, set and push work on the object or
 * array inside. A wrong type gives nullopt or nullptr from the getters and lookups, but
 * std::logic_error from set and push.
 */
#include "stowpad/platform/json.hpp"

#include <stdexcept>

namespace stowpad {

std::optional<bool> Json::boolValue() const noexcept {
  if (const bool* value = std::get_if<bool>(&value_)) return *value;
  return std::nullopt;
}

std::optional<double> Json::doubleValue() const noexcept {
  if (const auto* value = std::get_if<double>(&value_)) return *value;
  if (const auto* value = std::get_if<std::int64_t>(&value_)) return static_cast<double>(*value);
  if (const auto* value = std::get_if<std::uint64_t>(&value_)) return static_cast<double>(*value);
  return std::nullopt;
}

// A double counts only when it is whole and in range: 3.0 gives 3, while 2.5 and NaN give nothing.
// A value held as std::uint64_t gives nothing either.
std::optional<std::int64_t> Json::integerValue() const noexcept {
  if (const auto* value = std::get_if<std::int64_t>(&value_)) return *value;
  if (const auto* value = std::get_if<double>(&value_)) {
    // [-2^63, 2^63) keeps the conversion defined.
    if (*value >= -9223372036854775808.0 && *value < 9223372036854775808.0 &&
        static_cast<double>(static_cast<std::int64_t>(*value)) == *value) {
      return static_cast<std::int64_t>(*value);
    }
  }
  return std::nullopt;
}

const Json* Json::find(std::string_view key) const noexcept {
  const Object* members = objectValue();
  if (members == nullptr) return nullptr;
  // The last of equal keys wins, as when an object is read.
  for (auto it = members->rbegin(); it != members->rend(); ++it) {
    if (it->key == key) return &it->value;
  }
  return nullptr;
}

Json* Json::find(std::string_view key) noexcept {
  return const_cast<Json*>(static_cast<const Json*>(this)->find(key));
}

Json& Json::set(std::string_view key, Json value) {
  Object* members = objectValue();
  if (members == nullptr) throw std::logic_error("Json::set on a value that is not an object");
  // With equal keys this replaces the last one, the same one that lookups return; earlier ones
  // stay in place.
  if (Json* existing = find(key)) {
    *existing = std::move(value);
    return *existing;
  }
  members->push_back(Member{std::string(key), std::move(value)});
  return members->back().value;
}

void Json::push(Json value) {
  Array* elements = arrayValue();
  if (elements == nullptr) throw std::logic_error("Json::push on a value that is not an array");
  elements->push_back(std::move(value));
}

// The held alternatives must match too, so an integer 1 does not equal a double 1.0.
bool operator==(const Json& a, const Json& b) { return a.value_ == b.value_; }

}  // namespace stowpad
