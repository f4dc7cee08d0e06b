// CaptureDecoder: the one strict reading of a capture object, handing each member to
// a sink as it is read. The Capture decoder fills a whole record; other sinks keep
// only what they need, with exactly the same checks and errors (types, required
// keys, UUIDs, raw values, 64-bit integers; null or a missing key means absent;
// unknown keys are read and validated, then dropped).
// Texts reach the sink as views valid only during the call (a view into the input
// when the text has no escapes). One decoder per reader and thread. Core-internal.
#pragma once

#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

#include <fmt/format.h>

#include "stowpad/model/capture.hpp"
#include "stowpad/platform/json_reader.hpp"

namespace stowpad {

namespace capture_decoding {

enum Required : unsigned {
  kId = 1u << 0,
  kName = 1u << 1,
  kKind = 1u << 2,
  kDate = 1u << 3,
  kFile = 1u << 4,
  kArchived = 1u << 5,
  kTrashed = 1u << 6,
  kAllRequired = (1u << 7) - 1,
};

inline constexpr std::string_view kRequiredNames[] = {"id", "name", "kind", "date", "file", "archived", "trashed"};

[[noreturn]] inline void wrongType(const JsonReader& reader, std::string_view key, std::string_view expected) {
  reader.fail(fmt::format("\"{}\" must be {}", key, expected));
}

}  // namespace capture_decoding

// A Sink has, for every field of Capture, a member function of the field's name taking
// its value: std::string_view for texts, double for times, Uuid, bool, std::int64_t
// and the raw-value enums; optional fields take std::optional of the same.
template <typename Sink>
class CaptureDecoder {
 public:
  explicit CaptureDecoder(JsonReader& reader) : reader_(reader) {}

  // Reads one capture object into `sink`; throws Error (json) naming what is wrong.
  void read(Sink& sink) {
    using namespace capture_decoding;
    if (reader_.peek() != JsonReader::Kind::object) reader_.fail("a capture must be an object");
    unsigned seen = 0;
    std::string_view key;
    reader_.beginObject();
    while (reader_.nextKeyView(key, keyScratch_)) readField(key, sink, seen);
    if (seen != kAllRequired) {
      for (unsigned bit = 0; bit < 7; ++bit) {
        if ((seen & (1u << bit)) == 0) reader_.fail(fmt::format("a capture lacks the key \"{}\"", kRequiredNames[bit]));
      }
    }
  }

 private:
  std::string_view string(std::string_view key) {
    if (reader_.peek() != JsonReader::Kind::string) capture_decoding::wrongType(reader_, key, "a string");
    return reader_.readStringView(scratch_);
  }

  bool boolean(std::string_view key) {
    if (reader_.peek() != JsonReader::Kind::boolean) capture_decoding::wrongType(reader_, key, "a boolean");
    return reader_.readBool();
  }

  double number(std::string_view key) {
    if (reader_.peek() != JsonReader::Kind::number) capture_decoding::wrongType(reader_, key, "a number");
    return reader_.readNumber().asDouble();
  }

  std::int64_t integer(std::string_view key) {
    if (reader_.peek() != JsonReader::Kind::number) capture_decoding::wrongType(reader_, key, "an integer");
    std::int64_t value = 0;
    if (!reader_.readNumber().asInt64(value)) capture_decoding::wrongType(reader_, key, "a 64-bit integer");
    return value;
  }

  Uuid uuid(std::string_view key) {
    const auto id = Uuid::parse(string(key));
    if (!id) reader_.fail(fmt::format("\"{}\" is not a UUID", key));
    return *id;
  }

  template <typename Enum>
  Enum raw(std::string_view key, std::optional<Enum> (*parse)(std::string_view) noexcept) {
    const std::string_view text = string(key);
    const auto value = parse(text);
    if (!value) reader_.fail(fmt::format("\"{}\" has the unknown value \"{}\"", key, text));
    return *value;
  }

  // Optional values: null means absent.
  template <typename Read>
  auto optional(Read read) -> std::optional<decltype(read())> {
    if (reader_.peek() == JsonReader::Kind::null) {
      reader_.readNull();
      return std::nullopt;
    }
    return read();
  }

  // A key compared with a literal of known length: a few instructions, no call.
  template <std::size_t N>
  static bool is(std::string_view key, const char (&literal)[N]) noexcept {
    return key.size() == N - 1 && std::memcmp(key.data(), literal, N - 1) == 0;
  }

  void readField(std::string_view key, Sink& s, unsigned& seen) {
    using namespace capture_decoding;
    // Keys are matched by length first: a few comparisons per member.
    switch (key.size()) {
      case 2:
        if (is(key, "id")) { s.id(uuid(key)); seen |= kId; return; }
        break;
      case 4:
        if (is(key, "name")) { s.name(string(key)); seen |= kName; return; }
        if (is(key, "kind")) { s.kind(string(key)); seen |= kKind; return; }
        if (is(key, "date")) { s.date(number(key)); seen |= kDate; return; }
        if (is(key, "file")) { s.file(string(key)); seen |= kFile; return; }
        if (is(key, "text")) { s.text(optional([&] { return string(key); })); return; }
        break;
      case 5:
        if (is(key, "batch")) { s.batch(optional([&] { return uuid(key); })); return; }
        break;
      case 6:
        if (is(key, "offset")) { s.offset(optional([&] { return number(key); })); return; }
        if (is(key, "source")) { s.source(optional([&] { return raw(key, &captureSource); })); return; }
        if (is(key, "origin")) { s.origin(optional([&] { return raw(key, &captureOrigin); })); return; }
        break;
      case 7:
        if (is(key, "trashed")) { s.trashed(boolean(key)); seen |= kTrashed; return; }
        break;
      case 8:
        if (is(key, "archived")) { s.archived(boolean(key)); seen |= kArchived; return; }
        if (is(key, "recordID")) { s.recordID(optional([&] { return uuid(key); })); return; }
        if (is(key, "favorite")) { s.favorite(optional([&] { return boolean(key); })); return; }
        if (is(key, "category")) { s.category(optional([&] { return raw(key, &captureCategory); })); return; }
        break;
      case 11:
        if (is(key, "storagePath")) { s.storagePath(optional([&] { return string(key); })); return; }
        break;
      case 14:
        if (is(key, "collectionKind")) { s.collectionKind(optional([&] { return string(key); })); return; }
        if (is(key, "collectionDate")) { s.collectionDate(optional([&] { return number(key); })); return; }
        if (is(key, "collectionName")) { s.collectionName(optional([&] { return string(key); })); return; }
        break;
      case 16:
        if (is(key, "returnedToHomeAt")) { s.returnedToHomeAt(optional([&] { return number(key); })); return; }
        if (is(key, "collectionNumber")) { s.collectionNumber(optional([&] { return integer(key); })); return; }
        break;
      case 18:
        if (is(key, "collectionFavorite")) { s.collectionFavorite(optional([&] { return boolean(key); })); return; }
        break;
      default:
        break;
    }
    reader_.skipValue();  // unknown keys are read (and validated) but dropped
  }

  JsonReader& reader_;
  std::string scratch_;
  std::string keyScratch_;
};

// The sink that fills a whole Capture.
class CaptureSink {
 public:
  explicit CaptureSink(Capture& capture) : c_(capture) {}

  void id(const Uuid& v) { c_.id = v; }
  void name(std::string_view v) { c_.name.assign(v); }
  void kind(std::string_view v) { c_.kind.assign(v); }
  void date(double v) { c_.date = Timestamp{v}; }
  void file(std::string_view v) { c_.file.assign(v); }
  void storagePath(std::optional<std::string_view> v) { text(c_.storagePath, v); }
  void collectionKind(std::optional<std::string_view> v) { text(c_.collectionKind, v); }
  void returnedToHomeAt(std::optional<double> v) { time(c_.returnedToHomeAt, v); }
  void text(std::optional<std::string_view> v) { text(c_.text, v); }
  void batch(std::optional<Uuid> v) { c_.batch = v; }
  void collectionDate(std::optional<double> v) { time(c_.collectionDate, v); }
  void collectionName(std::optional<std::string_view> v) { text(c_.collectionName, v); }
  void collectionFavorite(std::optional<bool> v) { c_.collectionFavorite = v; }
  void collectionNumber(std::optional<std::int64_t> v) { c_.collectionNumber = v; }
  void archived(bool v) { c_.archived = v; }
  void recordID(std::optional<Uuid> v) { c_.recordID = v; }
  void offset(std::optional<double> v) { c_.offset = v; }
  void trashed(bool v) { c_.trashed = v; }
  void source(std::optional<CaptureSource> v) { c_.source = v; }
  void favorite(std::optional<bool> v) { c_.favorite = v; }
  void category(std::optional<CaptureCategory> v) { c_.category = v; }
  void origin(std::optional<CaptureOrigin> v) { c_.origin = v; }

 private:
  static void text(std::optional<std::string>& field, std::optional<std::string_view> v) {
    if (v) field.emplace(*v);
    else field.reset();
  }
  static void time(std::optional<Timestamp>& field, std::optional<double> v) {
    if (v) field = Timestamp{*v};
    else field.reset();
  }

  Capture& c_;
};

}  // namespace stowpad
