#include "core/text/element_codes.hpp"

namespace stowpad::text {

namespace {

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

bool ElementCodes::append(std::uint64_t value, std::string& out) {
  const auto [it, added] = ids_.try_emplace(value, static_cast<std::uint32_t>(ids_.size()));
  if (added && it->second >= kCodeCount) {
    ids_.erase(it);
    return false;
  }
  encode(it->second, out);
  return true;
}

bool ElementCodes::appendKnown(std::uint64_t value, std::string& out) const {
  const auto it = ids_.find(value);
  if (it == ids_.end()) return false;
  encode(it->second, out);
  return true;
}

}  // namespace stowpad::text
