/*
 * Numbers distinct 64-bit values in the order they are first appended, and writes each number as a
 * UTF-8-shaped sequence of one to four bytes. The map gives a value's number, which also indexes
 * the vector of rules, so the two must grow together.
 */
#include "core/text/element_codes.hpp"

namespace stowpad::text {

namespace {

// For example, id 0x80 becomes the bytes C2 80. Ids in the surrogate range are encoded like any
// other, so the output need not be valid UTF-8.
void encode(std::uint32_t id, std::string& out) {
  const auto unit = [&](std::uint32_t bits) { out.push_back(static_cast<char>(bits)); };
  if (id < 0x80) {
    unit(id);
  } else if (id < 0x800) {
    unit(0xC0 | id >> 6);
    unit(0x80 | (id & 0x3F));
  } else if (id < 0x10000) {
    unit(0xE0 | id >> 12);
    unit(0x80 | ((id >> 6) & 0x3F));
    unit(0x80 | (id & 0x3F));
  } else {
    unit(0xF0 | id >> 18);
    unit(0x80 | ((id >> 12) & 0x3F));
    unit(0x80 | ((id >> 6) & 0x3F));
    unit(0x80 | (id & 0x3F));
  }
}

}  // namespace

std::optional<std::uint32_t> ElementCodes::append(std::uint64_t value, std::string& out) {
  const auto [it, added] = ids_.try_emplace(value, static_cast<std::uint32_t>(ids_.size()));
  if (added) {
    // Removing the new entry keeps the map and the rules the same length, and nothing has been
    // written to `out` yet.
    if (it->second >= kCodeCount) {
      ids_.erase(it);
      return std::nullopt;
    }
    rules_.push_back(kUnset);
  }
  encode(it->second, out);
  return it->second;
}

std::optional<std::uint32_t> ElementCodes::appendKnown(std::uint64_t value, std::string& out) const {
  const auto it = ids_.find(value);
  if (it == ids_.end()) return std::nullopt;
  encode(it->second, out);
  return it->second;
}

std::uint32_t ElementCodes::idAt(const char* at) {
  const auto lead = static_cast<unsigned char>(at[0]);
  const auto next = [&](int i) { return static_cast<std::uint32_t>(static_cast<unsigned char>(at[i]) & 0x3F); };
  if (lead < 0x80) return lead;
  if (lead < 0xE0) return (lead & 0x1Fu) << 6 | next(1);
  if (lead < 0xF0) return (lead & 0x0Fu) << 12 | next(1) << 6 | next(2);
  return (lead & 0x07u) << 18 | next(1) << 12 | next(2) << 6 | next(3);
}

// The first rule stays; later calls change nothing. The id must come from an earlier append, as
// the index is not checked.
void ElementCodes::setRuleIfNew(std::uint32_t id, std::uint8_t rule) {
  if (rules_[id] == kUnset) rules_[id] = rule;
}

}  // namespace stowpad::text
