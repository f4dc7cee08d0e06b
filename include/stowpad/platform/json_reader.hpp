// JsonReader: a strict, allocation-light pull parser over one JSON text in memory.
// It validates everything it passes over (skipped values included), decodes
// escapes and checks UTF-8, and keeps integers exact. Used to decode large files
// (library.json) straight into records without an intermediate tree.
// One reader per text and thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace stowpad {

class Json;

struct JsonNumber {
  enum class Kind { integer, unsignedInteger, floating } kind = Kind::integer;
  std::int64_t integer = 0;
  std::uint64_t unsignedInteger = 0;
  double floating = 0;

  double asDouble() const noexcept;
  // The exact signed value, when the number is one (an integral double counts).
  bool asInt64(std::int64_t& out) const noexcept;
};

class JsonReader {
 public:
  enum class Kind { null, boolean, number, string, array, object };

  static constexpr std::size_t kDefaultMaxDepth = 512;

  explicit JsonReader(std::string_view text, std::size_t maxDepth = kDefaultMaxDepth) noexcept
      : text_(text), maxDepth_(maxDepth) {}

  // The kind of the next value, after white space. Throws at the end of input or
  // on a character that cannot start a value.
  Kind peek();

  void readNull();
  bool readBool();
  JsonNumber readNumber();
  // Decodes the next string into `out` (replacing its content).
  void readString(std::string& out);
  std::string readString();
  // The next string without copying when it holds no escapes: a view into the text,
  // else the decoded string in `scratch` (valid until `scratch` changes).
  std::string_view readStringView(std::string& scratch);

  // Arrays: beginArray(), then while (nextElement()) { read one value }.
  void beginArray();
  bool nextElement();
  // Objects: beginObject(), then while (nextKey(key)) { read one value }.
  void beginObject();
  bool nextKey(std::string& key);
  // The same, with the key as a view (see readStringView).
  bool nextKeyView(std::string_view& key, std::string& scratch);

  // Passes over the next value, validating it.
  void skipValue();
  // Reads the next value into a tree.
  Json readValue();
  // Requires that only white space remains.
  void finish();

  // Goes on inside the top-level array from `offset`, where a ',' between two of its
  // elements stands, as if everything before had been read: the next nextElement()
  // takes that comma. For reading stretches of one large array on several threads;
  // the caller proves that `offset` is such a comma before trusting what it read.
  void resumeTopArrayAt(std::size_t offset) noexcept {
    pos_ = offset;
    depth_ = 1;
    justOpened_ = false;
  }

  // Byte offset of the cursor, for messages and for callers that release memory behind it.
  std::size_t offset() const noexcept { return pos_; }

  // Throws a json-domain Error naming the offset.
  [[noreturn]] void fail(std::string_view what) const;

 private:
  void skipSpace() noexcept {
    // Most tokens follow one another without white space: no call for those.
    if (pos_ < text_.size() && static_cast<unsigned char>(text_[pos_]) > ' ') return;
    skipSpaceRun();
  }
  void skipSpaceRun() noexcept;
  void expectLiteral(std::string_view literal);
  void enter();
  void appendEscape(std::string& out);
  void parseStringBody(std::string& out);
  std::string_view parseStringBodyView(std::string& scratch);
  bool enterMember();

  std::string_view text_;
  std::size_t pos_ = 0;
  std::size_t depth_ = 0;
  std::size_t maxDepth_;
  // Set by begin*() until the first next*() of that container: no comma expected yet.
  bool justOpened_ = false;
};

// True when `text` is well-formed UTF-8 (no overlongs, surrogates or values past U+10FFFF).
bool isValidUtf8(std::string_view text) noexcept;

}  // namespace stowpad
