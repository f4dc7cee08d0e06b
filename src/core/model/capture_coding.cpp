#include "core/model/capture_coding.hpp"

#include <fmt/format.h>

#include "stowpad/platform/error.hpp"
#include "stowpad/platform/json.hpp"
#include "stowpad/platform/json_matcher.hpp"

namespace stowpad {

namespace {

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

[[noreturn]] void wrongType(const JsonReader& reader, std::string_view key, std::string_view expected) {
  reader.fail(fmt::format("\"{}\" must be {}", key, expected));
}

constexpr std::string_view kRequiredNames[] = {"id", "name", "kind", "date", "file", "archived", "trashed"};

// Reads the members of capture objects. Strings without escapes are read as views of
// the input, so that a field costs one allocation at most (none for ids and words).
class CaptureDecoder {
 public:
  explicit CaptureDecoder(JsonReader& reader) : reader_(reader) {}

  Capture read() {
    if (reader_.peek() != JsonReader::Kind::object) reader_.fail("a capture must be an object");
    Capture capture;
    unsigned seen = 0;
    std::string_view key;
    reader_.beginObject();
    while (reader_.nextKeyView(key, keyScratch_)) readField(key, capture, seen);
    if (seen != kAllRequired) {
      for (unsigned bit = 0; bit < 7; ++bit) {
        if ((seen & (1u << bit)) == 0) reader_.fail(fmt::format("a capture lacks the key \"{}\"", kRequiredNames[bit]));
      }
    }
    return capture;
  }

 private:
  std::string_view stringView(std::string_view key) {
    if (reader_.peek() != JsonReader::Kind::string) wrongType(reader_, key, "a string");
    return reader_.readStringView(scratch_);
  }

  std::string string(std::string_view key) { return std::string(stringView(key)); }

  bool boolean(std::string_view key) {
    if (reader_.peek() != JsonReader::Kind::boolean) wrongType(reader_, key, "a boolean");
    return reader_.readBool();
  }

  double number(std::string_view key) {
    if (reader_.peek() != JsonReader::Kind::number) wrongType(reader_, key, "a number");
    return reader_.readNumber().asDouble();
  }

  std::int64_t integer(std::string_view key) {
    if (reader_.peek() != JsonReader::Kind::number) wrongType(reader_, key, "an integer");
    std::int64_t value = 0;
    if (!reader_.readNumber().asInt64(value)) wrongType(reader_, key, "a 64-bit integer");
    return value;
  }

  Uuid uuid(std::string_view key) {
    const auto id = Uuid::parse(stringView(key));
    if (!id) reader_.fail(fmt::format("\"{}\" is not a UUID", key));
    return *id;
  }

  template <typename Enum>
  Enum raw(std::string_view key, std::optional<Enum> (*parse)(std::string_view) noexcept) {
    const std::string_view text = stringView(key);
    const auto value = parse(text);
    if (!value) reader_.fail(fmt::format("\"{}\" has the unknown value \"{}\"", key, text));
    return *value;
  }

  // Optional values: a missing key or null means absent.
  template <typename T, typename Read>
  void optional(std::optional<T>& field, Read read) {
    if (reader_.peek() == JsonReader::Kind::null) {
      reader_.readNull();
      field.reset();
      return;
    }
    field = read();
  }

  void readField(std::string_view key, Capture& c, unsigned& seen);

  JsonReader& reader_;
  std::string scratch_;
  std::string keyScratch_;
};

void CaptureDecoder::readField(std::string_view key, Capture& c, unsigned& seen) {
  // Keys are matched by length first: a few comparisons per member.
  switch (key.size()) {
    case 2:
      if (key == "id") { c.id = uuid(key); seen |= kId; return; }
      break;
    case 4:
      if (key == "name") { c.name = string(key); seen |= kName; return; }
      if (key == "kind") { c.kind = string(key); seen |= kKind; return; }
      if (key == "date") { c.date = {number(key)}; seen |= kDate; return; }
      if (key == "file") { c.file = string(key); seen |= kFile; return; }
      if (key == "text") { optional(c.text, [&] { return string(key); }); return; }
      break;
    case 5:
      if (key == "batch") { optional(c.batch, [&] { return uuid(key); }); return; }
      break;
    case 6:
      if (key == "offset") { optional(c.offset, [&] { return number(key); }); return; }
      if (key == "source") { optional(c.source, [&] { return raw(key, &captureSource); }); return; }
      if (key == "origin") { optional(c.origin, [&] { return raw(key, &captureOrigin); }); return; }
      break;
    case 7:
      if (key == "trashed") { c.trashed = boolean(key); seen |= kTrashed; return; }
      break;
    case 8:
      if (key == "archived") { c.archived = boolean(key); seen |= kArchived; return; }
      if (key == "recordID") { optional(c.recordID, [&] { return uuid(key); }); return; }
      if (key == "favorite") { optional(c.favorite, [&] { return boolean(key); }); return; }
      if (key == "category") { optional(c.category, [&] { return raw(key, &captureCategory); }); return; }
      break;
    case 11:
      if (key == "storagePath") { optional(c.storagePath, [&] { return string(key); }); return; }
      break;
    case 14:
      if (key == "collectionKind") { optional(c.collectionKind, [&] { return string(key); }); return; }
      if (key == "collectionDate") { optional(c.collectionDate, [&] { return Timestamp{number(key)}; }); return; }
      if (key == "collectionName") { optional(c.collectionName, [&] { return string(key); }); return; }
      break;
    case 16:
      if (key == "returnedToHomeAt") { optional(c.returnedToHomeAt, [&] { return Timestamp{number(key)}; }); return; }
      if (key == "collectionNumber") { optional(c.collectionNumber, [&] { return integer(key); }); return; }
      break;
    case 18:
      if (key == "collectionFavorite") { optional(c.collectionFavorite, [&] { return boolean(key); }); return; }
      break;
    default:
      break;
  }
  reader_.skipValue();  // unknown keys are read (and validated) but dropped
}

}  // namespace

Capture readCapture(JsonReader& reader) { return CaptureDecoder(reader).read(); }

void readCaptureArray(JsonReader& reader, std::vector<Capture>& out,
                      const std::function<void(std::size_t offset)>& progress) {
  if (reader.peek() != JsonReader::Kind::array) reader.fail("expected an array of captures");
  CaptureDecoder decoder(reader);
  reader.beginArray();
  while (reader.nextElement()) {
    out.push_back(decoder.read());
    if (progress) progress(reader.offset());
  }
}

namespace {

template <typename Out>
void writeUuid(Out& w, const Uuid& id) {
  const auto text = id.text();
  w.string(std::string_view(text.data(), text.size()));
}

// The one spelling of a capture, for the writer and for the matcher that checks
// kept bytes against it.
template <typename Out>
void writeCaptureTo(Out& w, const Capture& c) {
  w.beginObject();
  w.plainKey("id");
  writeUuid(w, c.id);
  w.plainKey("name");
  w.string(c.name);
  w.plainKey("kind");
  w.string(c.kind);
  w.plainKey("date");
  w.number(c.date.seconds);
  w.plainKey("file");
  w.string(c.file);
  if (c.storagePath) { w.plainKey("storagePath"); w.string(*c.storagePath); }
  if (c.collectionKind) { w.plainKey("collectionKind"); w.string(*c.collectionKind); }
  if (c.returnedToHomeAt) { w.plainKey("returnedToHomeAt"); w.number(c.returnedToHomeAt->seconds); }
  if (c.text) { w.plainKey("text"); w.string(*c.text); }
  if (c.batch) { w.plainKey("batch"); writeUuid(w, *c.batch); }
  if (c.collectionDate) { w.plainKey("collectionDate"); w.number(c.collectionDate->seconds); }
  if (c.collectionName) { w.plainKey("collectionName"); w.string(*c.collectionName); }
  if (c.collectionFavorite) { w.plainKey("collectionFavorite"); w.boolean(*c.collectionFavorite); }
  if (c.collectionNumber) { w.plainKey("collectionNumber"); w.integer(*c.collectionNumber); }
  w.plainKey("archived");
  w.boolean(c.archived);
  if (c.recordID) { w.plainKey("recordID"); writeUuid(w, *c.recordID); }
  if (c.offset) { w.plainKey("offset"); w.number(*c.offset); }
  w.plainKey("trashed");
  w.boolean(c.trashed);
  if (c.source) { w.plainKey("source"); w.string(rawValue(*c.source)); }
  if (c.favorite) { w.plainKey("favorite"); w.boolean(*c.favorite); }
  if (c.category) { w.plainKey("category"); w.string(rawValue(*c.category)); }
  if (c.origin) { w.plainKey("origin"); w.string(rawValue(*c.origin)); }
  w.endObject();
}

}  // namespace

void writeCapture(JsonWriter& writer, const Capture& capture) { writeCaptureTo(writer, capture); }

bool encodesAs(const Capture& capture, std::string_view bytes) {
  JsonMatcher matcher(bytes);
  writeCaptureTo(matcher, capture);
  return matcher.matchedWhole();
}

std::string encodeCapture(const Capture& capture) {
  JsonWriter writer;
  writeCapture(writer, capture);
  return writer.take();
}

Capture decodeCapture(std::string_view json) {
  JsonReader reader(json);
  Capture capture = readCapture(reader);
  reader.finish();
  return capture;
}

std::string encodeCaptures(const std::vector<Capture>& captures) {
  JsonWriter writer(captures.size() * 320 + 2);
  writer.beginArray();
  for (const Capture& capture : captures) writeCapture(writer, capture);
  writer.endArray();
  return writer.take();
}

std::vector<Capture> decodeCaptures(std::string_view json) {
  JsonReader reader(json);
  std::vector<Capture> captures;
  readCaptureArray(reader, captures);
  reader.finish();
  return captures;
}

}  // namespace stowpad
