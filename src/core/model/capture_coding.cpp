#include "core/model/capture_coding.hpp"

#include <fmt/format.h>

#include "stowpad/error.hpp"
#include "stowpad/json.hpp"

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

// Reads a value that must be present and of the given kind.
std::string requiredString(JsonReader& reader, std::string_view key) {
  if (reader.peek() != JsonReader::Kind::string) wrongType(reader, key, "a string");
  return reader.readString();
}

bool requiredBool(JsonReader& reader, std::string_view key) {
  if (reader.peek() != JsonReader::Kind::boolean) wrongType(reader, key, "a boolean");
  return reader.readBool();
}

double requiredNumber(JsonReader& reader, std::string_view key) {
  if (reader.peek() != JsonReader::Kind::number) wrongType(reader, key, "a number");
  return reader.readNumber().asDouble();
}

Uuid requiredUuid(JsonReader& reader, std::string_view key) {
  const std::string text = requiredString(reader, key);
  const auto id = Uuid::parse(text);
  if (!id) reader.fail(fmt::format("\"{}\" is not a UUID", key));
  return *id;
}

// Optional values: a missing key or null means absent.
bool isNull(JsonReader& reader) {
  if (reader.peek() != JsonReader::Kind::null) return false;
  reader.readNull();
  return true;
}

template <typename T, typename Read>
void optional(JsonReader& reader, std::optional<T>& field, Read read) {
  if (isNull(reader)) {
    field.reset();
    return;
  }
  field = read();
}

template <typename Enum>
Enum requiredRaw(JsonReader& reader, std::string_view key, std::optional<Enum> (*parse)(std::string_view) noexcept) {
  const std::string text = requiredString(reader, key);
  const auto value = parse(text);
  if (!value) reader.fail(fmt::format("\"{}\" has the unknown value \"{}\"", key, text));
  return *value;
}

std::int64_t requiredInteger(JsonReader& reader, std::string_view key) {
  if (reader.peek() != JsonReader::Kind::number) wrongType(reader, key, "an integer");
  std::int64_t value = 0;
  if (!reader.readNumber().asInt64(value)) wrongType(reader, key, "a 64-bit integer");
  return value;
}

void readField(JsonReader& reader, const std::string& key, Capture& c, unsigned& seen) {
  // Keys are matched by length first: a few comparisons per member.
  switch (key.size()) {
    case 2:
      if (key == "id") { c.id = requiredUuid(reader, key); seen |= kId; return; }
      break;
    case 4:
      if (key == "name") { c.name = requiredString(reader, key); seen |= kName; return; }
      if (key == "kind") { c.kind = requiredString(reader, key); seen |= kKind; return; }
      if (key == "date") { c.date = {requiredNumber(reader, key)}; seen |= kDate; return; }
      if (key == "file") { c.file = requiredString(reader, key); seen |= kFile; return; }
      if (key == "text") { optional(reader, c.text, [&] { return requiredString(reader, key); }); return; }
      break;
    case 5:
      if (key == "batch") { optional(reader, c.batch, [&] { return requiredUuid(reader, key); }); return; }
      break;
    case 6:
      if (key == "offset") { optional(reader, c.offset, [&] { return requiredNumber(reader, key); }); return; }
      if (key == "source") {
        optional(reader, c.source, [&] { return requiredRaw(reader, key, &captureSource); });
        return;
      }
      if (key == "origin") {
        optional(reader, c.origin, [&] { return requiredRaw(reader, key, &captureOrigin); });
        return;
      }
      break;
    case 7:
      if (key == "trashed") { c.trashed = requiredBool(reader, key); seen |= kTrashed; return; }
      break;
    case 8:
      if (key == "archived") { c.archived = requiredBool(reader, key); seen |= kArchived; return; }
      if (key == "recordID") { optional(reader, c.recordID, [&] { return requiredUuid(reader, key); }); return; }
      if (key == "favorite") { optional(reader, c.favorite, [&] { return requiredBool(reader, key); }); return; }
      if (key == "category") {
        optional(reader, c.category, [&] { return requiredRaw(reader, key, &captureCategory); });
        return;
      }
      break;
    case 11:
      if (key == "storagePath") { optional(reader, c.storagePath, [&] { return requiredString(reader, key); }); return; }
      break;
    case 14:
      if (key == "collectionKind") {
        optional(reader, c.collectionKind, [&] { return requiredString(reader, key); });
        return;
      }
      if (key == "collectionDate") {
        optional(reader, c.collectionDate, [&] { return Timestamp{requiredNumber(reader, key)}; });
        return;
      }
      if (key == "collectionName") {
        optional(reader, c.collectionName, [&] { return requiredString(reader, key); });
        return;
      }
      break;
    case 16:
      if (key == "returnedToHomeAt") {
        optional(reader, c.returnedToHomeAt, [&] { return Timestamp{requiredNumber(reader, key)}; });
        return;
      }
      if (key == "collectionNumber") {
        optional(reader, c.collectionNumber, [&] { return requiredInteger(reader, key); });
        return;
      }
      break;
    case 18:
      if (key == "collectionFavorite") {
        optional(reader, c.collectionFavorite, [&] { return requiredBool(reader, key); });
        return;
      }
      break;
    default:
      break;
  }
  reader.skipValue();  // unknown keys are read (and validated) but dropped
}

constexpr std::string_view kRequiredNames[] = {"id", "name", "kind", "date", "file", "archived", "trashed"};

}  // namespace

Capture readCapture(JsonReader& reader) {
  if (reader.peek() != JsonReader::Kind::object) reader.fail("a capture must be an object");
  Capture capture;
  unsigned seen = 0;
  std::string key;
  reader.beginObject();
  while (reader.nextKey(key)) readField(reader, key, capture, seen);
  if (seen != kAllRequired) {
    for (unsigned bit = 0; bit < 7; ++bit) {
      if ((seen & (1u << bit)) == 0) reader.fail(fmt::format("a capture lacks the key \"{}\"", kRequiredNames[bit]));
    }
  }
  return capture;
}

void readCaptureArray(JsonReader& reader, std::vector<Capture>& out,
                      const std::function<void(std::size_t offset)>& progress) {
  if (reader.peek() != JsonReader::Kind::array) reader.fail("expected an array of captures");
  reader.beginArray();
  while (reader.nextElement()) {
    out.push_back(readCapture(reader));
    if (progress) progress(reader.offset());
  }
}

void writeCapture(JsonWriter& w, const Capture& c) {
  w.beginObject();
  w.key("id");
  w.string(c.id.string());
  w.key("name");
  w.string(c.name);
  w.key("kind");
  w.string(c.kind);
  w.key("date");
  w.number(c.date.seconds);
  w.key("file");
  w.string(c.file);
  if (c.storagePath) { w.key("storagePath"); w.string(*c.storagePath); }
  if (c.collectionKind) { w.key("collectionKind"); w.string(*c.collectionKind); }
  if (c.returnedToHomeAt) { w.key("returnedToHomeAt"); w.number(c.returnedToHomeAt->seconds); }
  if (c.text) { w.key("text"); w.string(*c.text); }
  if (c.batch) { w.key("batch"); w.string(c.batch->string()); }
  if (c.collectionDate) { w.key("collectionDate"); w.number(c.collectionDate->seconds); }
  if (c.collectionName) { w.key("collectionName"); w.string(*c.collectionName); }
  if (c.collectionFavorite) { w.key("collectionFavorite"); w.boolean(*c.collectionFavorite); }
  if (c.collectionNumber) { w.key("collectionNumber"); w.integer(*c.collectionNumber); }
  w.key("archived");
  w.boolean(c.archived);
  if (c.recordID) { w.key("recordID"); w.string(c.recordID->string()); }
  if (c.offset) { w.key("offset"); w.number(*c.offset); }
  w.key("trashed");
  w.boolean(c.trashed);
  if (c.source) { w.key("source"); w.string(rawValue(*c.source)); }
  if (c.favorite) { w.key("favorite"); w.boolean(*c.favorite); }
  if (c.category) { w.key("category"); w.string(rawValue(*c.category)); }
  if (c.origin) { w.key("origin"); w.string(rawValue(*c.origin)); }
  w.endObject();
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
