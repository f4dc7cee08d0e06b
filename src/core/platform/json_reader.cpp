/*
 * Reads JSON text in one forward pass, with a single position that moves over the input as values
 * are taken. Each read first peeks at the next non-blank character to learn the kind of value,
 * then consumes exactly that value or throws with the byte position. Arrays and objects are walked
 * by a begin call followed by repeated next calls until one returns false, and the value in
 * between has to be read or skipped before the next call. Depth and a just-opened flag are shared
 * by the two container kinds. On top of these steps sit skipping, building a whole tree, and a
 * final check for leftover text.
 */
#include "stowpad/platform/json_reader.hpp"

#include <charconv>
#include <cstring>
#include <optional>

#include <fmt/format.h>

#include "core/platform/byte_scan.hpp"
#include "stowpad/platform/error.hpp"
#include "stowpad/platform/json.hpp"

namespace stowpad {

namespace {

// Encodes one code point in one to four bytes: the lead byte carries the top bits and each later
// byte six more. U+00E9 becomes C3 A9, U+1F600 becomes F0 9F 98 80. Surrogates are not checked
// here; appendEscape has to combine or reject them first.
void appendUtf8(std::string& out, std::uint32_t cp) {
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

inline bool isDigit(char c) noexcept { return c >= '0' && c <= '9'; }


}  // namespace

double JsonNumber::asDouble() const noexcept {
  switch (kind) {
    case Kind::integer: return static_cast<double>(integer);
    case Kind::unsignedInteger: return static_cast<double>(unsignedInteger);
    case Kind::floating: break;
  }
  return floating;
}

// Succeeds only when the value is exactly a 64-bit signed integer, so a number written 1e3 yields
// 1000 while 1.5 is refused. On false, out is left untouched.
bool JsonNumber::asInt64(std::int64_t& out) const noexcept {
  switch (kind) {
    case Kind::integer: out = integer; return true;
    case Kind::unsignedInteger: return false;  // only produced above INT64_MAX
    case Kind::floating:
      // The range check keeps the conversion defined: [-2^63, 2^63).
      if (floating >= -9223372036854775808.0 && floating < 9223372036854775808.0 &&
          static_cast<double>(static_cast<std::int64_t>(floating)) == floating) {
        out = static_cast<std::int64_t>(floating);
        return true;
      }
      return false;
  }
  return false;
}

// Always throws, and reports pos_ as the place of the error. Callers that have already moved on
// therefore set pos_ back to the offending byte first.
void JsonReader::fail(std::string_view what) const {
  throw Error::json(fmt::format("{} at byte {}", what, pos_));
}

void JsonReader::skipSpaceRun() noexcept {
  while (pos_ < text_.size()) {
    const char c = text_[pos_];
    if (c != ' ' && c != '\n' && c != '\r' && c != '\t') return;
    ++pos_;
  }
}

// Decides by the first character alone and leaves pos_ on it, so the readers can rely on pos_
// being inside the text afterwards. A 't' only promises a boolean; the full spelling is checked
// when it is read.
JsonReader::Kind JsonReader::peek() {
  skipSpace();
  if (pos_ >= text_.size()) fail("unexpected end of input");
  switch (text_[pos_]) {
    case 'n': return Kind::null;
    case 't':
    case 'f': return Kind::boolean;
    case '"': return Kind::string;
    case '[': return Kind::array;
    case '{': return Kind::object;
    default:
      if (text_[pos_] == '-' || isDigit(text_[pos_])) return Kind::number;
  }
  fail("unexpected character");
}

// Compares just the literal's own length. In "nullx" the null is accepted and the x is left for
// the next step to reject.
void JsonReader::expectLiteral(std::string_view literal) {
  if (text_.substr(pos_, literal.size()) != literal) fail("invalid literal");
  pos_ += literal.size();
}

void JsonReader::readNull() {
  if (peek() != Kind::null) fail("expected null");
  expectLiteral("null");
}

bool JsonReader::readBool() {
  if (peek() != Kind::boolean) fail("expected a boolean");
  if (text_[pos_] == 't') {
    expectLiteral("true");
    return true;
  }
  expectLiteral("false");
  return false;
}

namespace {

// What the pass over a number's text found (see readNumber).
struct NumberText {
  bool negative = false;
  bool integral = true;
  bool lost = false;          // more significant digits than `digits` holds
  std::uint64_t digits = 0;   // up to 19 significant digits
  int scale = 0;              // value = digits * 10^scale, while nothing is lost
};

// The value of the checked number text [first, last); nothing when out of range.
std::optional<JsonNumber> numberFromText(const char* first, const char* last, const NumberText& text) {
  // Integers are tried as signed, then unsigned, then floating. 9223372036854775808 does not fit
  // the signed type and becomes unsigned; 18446744073709551616 fits neither and becomes a double.
  JsonNumber number;
  if (text.integral) {
    // Returns without setting the kind, so this relies on a fresh JsonNumber being of the integer
    // kind.
    if (std::from_chars(first, last, number.integer).ec == std::errc{}) return number;
    if (!text.negative && std::from_chars(first, last, number.unsignedInteger).ec == std::errc{}) {
      number.kind = JsonNumber::Kind::unsignedInteger;
      return number;
    }
  }
  number.kind = JsonNumber::Kind::floating;
  // Exact shortcut: an integer below 2^53 times or divided by a power of ten up to
  // 10^22 (both exact doubles) is correctly rounded by one IEEE operation.
  static constexpr double kPowers[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                       1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
  const int scale = text.scale;
  // For 12.5 the digits are 125 and the scale is -1, giving 125 / 10. Dividing matters: 0.1 has no
  // exact double, so multiplying by it would round twice. Dropped digits, larger values or scales
  // such as 1e23 go to the full parse below.
  if (!text.lost && text.digits < (1ULL << 53) && scale >= -22 && scale <= 22) {
    double value = static_cast<double>(text.digits);
    value = scale < 0 ? value / kPowers[-scale] : value * kPowers[scale];
    number.floating = text.negative ? -value : value;
    return number;
  }
  const auto result = std::from_chars(first, last, number.floating);
  // A value a double cannot hold, such as 1e400, ends here as nothing, which readNumber turns into
  // an error.
  if (result.ec != std::errc{} || result.ptr != last) return std::nullopt;
  return number;
}

}  // namespace

JsonNumber JsonReader::readNumber() {
  if (peek() != Kind::number) fail("expected a number");
  const std::size_t start = pos_;
  const std::size_t n = text_.size();
  const char* d = text_.data();
  // One pass checks the grammar and gathers up to 19 significant digits, so that
  // most numbers need no second parse.
  const bool negative = d[pos_] == '-';
  if (negative) ++pos_;
  std::uint64_t digits = 0;
  int digitCount = 0;    // significant digits gathered (leading zeros excluded)
  int exponent10 = 0;    // value = digits * 10^exponent10, while nothing is lost
  bool lost = false;     // more digits than fit
  // Adds one digit and keeps digits * 10^exponent10 equal to the text so far. For 0.0012 the two
  // zeros after the point only lower the exponent, then 1 and 2 are gathered: 12 with exponent -4.
  auto take = [&](char c, bool afterPoint) {
    if (digitCount == 0 && c == '0') {
      if (afterPoint) --exponent10;
      return;
    }
    // Nineteen decimal digits always fit in 64 unsigned bits; a twentieth could overflow.
    if (digitCount < 19) {
      digits = digits * 10 + static_cast<std::uint64_t>(c - '0');
      ++digitCount;
      if (afterPoint) --exponent10;
    } else {
      lost = true;
      if (!afterPoint) ++exponent10;
    }
  };
  bool integral = true;
  // A leading zero stands alone, as JSON demands. In "012" the number read is 0, and the 1 is left
  // to fail as unexpected text.
  if (pos_ < n && d[pos_] == '0') {
    ++pos_;
  } else if (pos_ < n && isDigit(d[pos_])) {
    while (pos_ < n && isDigit(d[pos_])) take(d[pos_++], false);
  } else {
    fail("invalid number");
  }
  if (pos_ < n && d[pos_] == '.') {
    integral = false;
    ++pos_;
    if (pos_ >= n || !isDigit(d[pos_])) fail("invalid number");
    while (pos_ < n && isDigit(d[pos_])) take(d[pos_++], true);
  }
  int explicitExponent = 0;
  if (pos_ < n && (d[pos_] == 'e' || d[pos_] == 'E')) {
    integral = false;
    ++pos_;
    bool negativeExponent = false;
    // The sign is stepped over in either case; only a minus sets the flag.
    if (pos_ < n && (d[pos_] == '+' || d[pos_] == '-')) negativeExponent = d[pos_++] == '-';
    if (pos_ >= n || !isDigit(d[pos_])) fail("invalid number");
    while (pos_ < n && isDigit(d[pos_])) {
      // Growth stops once the value reaches 100000, so it stays below a million and cannot
      // overflow an int however many digits follow. Such an exponent is far outside the shortcut's
      // range, and the full parse reads the original text instead.
      if (explicitExponent < 100000) explicitExponent = explicitExponent * 10 + (d[pos_] - '0');
      ++pos_;
    }
    if (negativeExponent) explicitExponent = -explicitExponent;
  }
  const std::optional<JsonNumber> number =
      numberFromText(d + start, d + pos_, NumberText{negative, integral, lost, digits, exponent10 + explicitExponent});
  if (!number) {
    // The error should name where the number begins, not where it ends.
    pos_ = start;
    fail("number out of range");
  }
  return *number;
}

void JsonReader::appendEscape(std::string& out) {
  // pos_ is just past the backslash.
  if (pos_ >= text_.size()) fail("unterminated string");
  const char c = text_[pos_++];
  switch (c) {
    case '"': out.push_back('"'); return;
    case '\\': out.push_back('\\'); return;
    case '/': out.push_back('/'); return;
    case 'b': out.push_back('\b'); return;
    case 'f': out.push_back('\f'); return;
    case 'n': out.push_back('\n'); return;
    case 'r': out.push_back('\r'); return;
    case 't': out.push_back('\t'); return;
    case 'u': break;
    // Steps back so that the error points at the bad character after the backslash.
    default: --pos_; fail("invalid escape");
  }
  // Reads exactly four hex digits at pos_ into a 16-bit value, in either letter case, and leaves
  // pos_ behind them.
  auto hex4 = [this]() -> std::uint32_t {
    if (pos_ + 4 > text_.size()) fail("invalid \\u escape");
    std::uint32_t value = 0;
    for (int i = 0; i < 4; ++i) {
      const char h = text_[pos_++];
      value <<= 4;
      if (h >= '0' && h <= '9') value |= static_cast<std::uint32_t>(h - '0');
      else if (h >= 'a' && h <= 'f') value |= static_cast<std::uint32_t>(h - 'a' + 10);
      else if (h >= 'A' && h <= 'F') value |= static_cast<std::uint32_t>(h - 'A' + 10);
      else fail("invalid \\u escape");
    }
    return value;
  };
  std::uint32_t cp = hex4();
  // A low surrogate is valid only as the second half of a pair, which is consumed below; met
  // first, it has no partner.
  if (cp >= 0xDC00 && cp <= 0xDFFF) fail("unpaired surrogate");
  if (cp >= 0xD800 && cp <= 0xDBFF) {
    if (text_.substr(pos_, 2) != "\\u") fail("unpaired surrogate");
    pos_ += 2;
    const std::uint32_t low = hex4();
    if (low < 0xDC00 || low > 0xDFFF) fail("unpaired surrogate");
    cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
  }
  appendUtf8(out, cp);
}

// Appends to out without clearing it; callers that want only this string clear it first. Plain
// runs are copied whole, with escapes decoded between them, until the closing quote is consumed.
void JsonReader::parseStringBody(std::string& out) {
  // pos_ is just past the opening quote.
  const auto* s = reinterpret_cast<const unsigned char*>(text_.data());
  const std::size_t n = text_.size();
  for (;;) {
    bool sawHigh = false;
    const std::size_t end = byte_scan::findSpecial<false>(s, pos_, n, sawHigh);
    if (end >= n) fail("unterminated string");
    const std::string_view run = text_.substr(pos_, end - pos_);
    // Checking each run by itself is enough, since a UTF-8 sequence cannot continue across a
    // quote, a backslash or a control character. Pure ASCII runs skip the check.
    if (sawHigh && !isValidUtf8(run)) fail("invalid UTF-8");
    out.append(run);
    pos_ = end + 1;
    switch (s[end]) {
      case '"': return;
      case '\\': appendEscape(out); continue;
      default: pos_ = end; fail("control character in string");
    }
  }
}

// The result points either into the input or into scratch, so it holds only while the input lives
// and scratch is not reused.
std::string_view JsonReader::parseStringBodyView(std::string& scratch) {
  // pos_ is just past the opening quote. Strings without escapes are the common
  // case: they are validated in place and handed out as a view of the input.
  const auto* s = reinterpret_cast<const unsigned char*>(text_.data());
  const std::size_t start = pos_;
  bool sawHigh = false;
  const std::size_t end = byte_scan::findSpecial<false>(s, pos_, text_.size(), sawHigh);
  if (end < text_.size() && s[end] == '"') {
    const std::string_view run = text_.substr(start, end - start);
    if (sawHigh && !isValidUtf8(run)) fail("invalid UTF-8");
    pos_ = end + 1;
    return run;
  }
  // An escape or an error was met. pos_ still stands at the start of the string, so the whole of
  // it is read again into scratch.
  scratch.clear();
  parseStringBody(scratch);
  return scratch;
}

std::string_view JsonReader::readStringView(std::string& scratch) {
  if (peek() != Kind::string) fail("expected a string");
  ++pos_;
  return parseStringBodyView(scratch);
}

void JsonReader::readString(std::string& out) {
  if (peek() != Kind::string) fail("expected a string");
  out.clear();
  ++pos_;
  parseStringBody(out);
}

std::string JsonReader::readString() {
  std::string out;
  readString(out);
  return out;
}

void JsonReader::enter() {
  // A depth equal to the limit is still allowed. This check also bounds the recursion of skipValue
  // and readValue.
  if (++depth_ > maxDepth_) fail("nesting too deep");
  ++pos_;
  justOpened_ = true;
}

void JsonReader::beginArray() {
  if (peek() != Kind::array) fail("expected an array");
  enter();
}

void JsonReader::beginObject() {
  if (peek() != Kind::object) fail("expected an object");
  enter();
}

// True means pos_ stands before an element that the caller must now consume. After a comma the
// closing bracket is not looked for, so in "[1,]" the following read fails on the bracket.
bool JsonReader::nextElement() {
  skipSpace();
  if (pos_ >= text_.size()) fail("unterminated array");
  if (text_[pos_] == ']') {
    ++pos_;
    --depth_;
    // The container just closed was itself an element or member value of the one around it, so the
    // outer one must expect a comma next. That is why one flag serves all depths.
    justOpened_ = false;
    return false;
  }
  if (!justOpened_) {
    if (text_[pos_] != ',') fail("expected ',' or ']'");
    ++pos_;
  }
  justOpened_ = false;
  return true;
}

// Steps to the next member's key: false at the end of the object.
bool JsonReader::enterMember() {
  skipSpace();
  if (pos_ >= text_.size()) fail("unterminated object");
  if (text_[pos_] == '}') {
    ++pos_;
    --depth_;
    justOpened_ = false;
    return false;
  }
  if (!justOpened_) {
    if (text_[pos_] != ',') fail("expected ',' or '}'");
    ++pos_;
    skipSpace();
  }
  justOpened_ = false;
  if (pos_ >= text_.size() || text_[pos_] != '"') fail("expected a key");
  ++pos_;
  return true;
}

bool JsonReader::nextKey(std::string& key) {
  if (!enterMember()) return false;
  key.clear();
  parseStringBody(key);
  skipSpace();
  if (pos_ >= text_.size() || text_[pos_] != ':') fail("expected ':'");
  ++pos_;
  return true;
}

// With an escaped key, the key lives in scratch: use or copy it before scratch is passed to
// another read.
bool JsonReader::nextKeyView(std::string_view& key, std::string& scratch) {
  if (!enterMember()) return false;
  key = parseStringBodyView(scratch);
  skipSpace();
  if (pos_ >= text_.size() || text_[pos_] != ':') fail("expected ':'");
  ++pos_;
  return true;
}

// Skipped content is checked as strictly as content that is read, including numbers, escapes and
// UTF-8.
void JsonReader::skipValue() {
  std::string scratch;
  switch (peek()) {
    case Kind::null: readNull(); return;
    case Kind::boolean: readBool(); return;
    case Kind::number: readNumber(); return;
    case Kind::string: readString(scratch); return;
    case Kind::array:
      beginArray();
      while (nextElement()) skipValue();
      return;
    case Kind::object:
      beginObject();
      while (nextKey(scratch)) skipValue();
      return;
  }
}

Json JsonReader::readValue() {
  switch (peek()) {
    case Kind::null: readNull(); return Json();
    case Kind::boolean: return Json(readBool());
    case Kind::number: {
      const JsonNumber number = readNumber();
      switch (number.kind) {
        case JsonNumber::Kind::integer: return Json(static_cast<long long>(number.integer));
        case JsonNumber::Kind::unsignedInteger: return Json(static_cast<unsigned long long>(number.unsignedInteger));
        case JsonNumber::Kind::floating: return Json(number.floating);
      }
      return Json();
    }
    case Kind::string: return Json(readString());
    case Kind::array: {
      Json::Array elements;
      beginArray();
      while (nextElement()) elements.push_back(readValue());
      return Json(std::move(elements));
    }
    case Kind::object: {
      Json object = Json::object();
      std::string key;
      beginObject();
      while (nextKey(key)) {
        // Members are appended as they come; lookups take the last of equal keys,
        // which keeps hostile objects with many keys linear to read.
        Json value = readValue();
        // The key is copied because the same string is refilled for the next member. Nested
        // objects use their own, so reading the value leaves it intact.
        object.objectValue()->push_back(Json::Member{key, std::move(value)});
      }
      return object;
    }
  }
  return Json();
}

// Reading a value stops right behind it, so text such as "1 2" is rejected only by this call, once
// the outermost value has been read.
void JsonReader::finish() {
  skipSpace();
  if (pos_ != text_.size()) fail("unexpected content after the value");
}

Json parseJson(std::string_view text) {
  JsonReader reader(text);
  Json value = reader.readValue();
  reader.finish();
  return value;
}

}  // namespace stowpad
