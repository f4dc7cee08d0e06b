// JsonWriter: the one JSON writer of the system. Compact output, "/" escaped as
// "\/", doubles in shortest round-trip form, integers exact. Non-finite numbers
// and text that is not UTF-8 cannot be written and throw Error (json domain);
// the output is then incomplete and must be discarded.
// One writer per output and thread.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace stowpad {

class JsonWriter {
 public:
  JsonWriter() = default;
  explicit JsonWriter(std::size_t reserve) { out_.reserve(reserve); }

  void beginObject();
  void endObject();
  void beginArray();
  void endArray();
  // The next member's key, inside an object.
  void key(std::string_view name);
  // The same for a key known to need no escaping (plain ASCII letters and digits).
  void plainKey(std::string_view name);

  void null();
  void boolean(bool value);
  void integer(std::int64_t value);
  void unsignedInteger(std::uint64_t value);
  void number(double value);
  void string(std::string_view value);
  // The same for text known to need no escaping (ASCII letters, digits, '-', '.'):
  // identifiers and the names of enumerated values.
  void plainString(std::string_view value);
  // Appends an already written JSON text as the next value.
  void raw(std::string_view json);

  // Makes room for `size` bytes of output in all (never shrinks).
  void reserve(std::size_t size) { out_.reserve(size); }
  const std::string& text() const noexcept { return out_; }
  std::string take() noexcept { return std::move(out_); }
  // Continues writing into `out` (its content is kept), as a fresh writer would.
  void reuse(std::string&& out) noexcept {
    out_ = std::move(out);
    needComma_ = false;
    afterKey_ = false;
  }

  // How the writer spells a finite number: writes it at `into` (at least
  // kMaxNumberLength bytes) and returns the end.
  static constexpr std::size_t kMaxNumberLength = 400;
  static char* formatNumber(double value, char* into) noexcept;
  // Appends `value` as a quoted JSON string. Throws Error (json) when it is not UTF-8.
  static void appendEscaped(std::string& out, std::string_view value);

 private:
  void separate();

  std::string out_;
  // A comma goes before the next value or key: something precedes it in the same
  // container. (After a nested container closes, its parent always has a value.)
  bool needComma_ = false;
  bool afterKey_ = false;
};

}  // namespace stowpad
