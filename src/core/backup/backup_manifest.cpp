// The JSON form of the backup manifest on the pull reader and the writer.
#include "core/backup/backup_manifest.hpp"

#include <fmt/format.h>

#include <utility>

#include "core/model/capture_coding.hpp"
#include "stowpad/platform/json_reader.hpp"
#include "stowpad/platform/json_writer.hpp"

namespace stowpad::MaterialBackup {

namespace {

// The map iterates in key order, so equal maps give the same member order in the text.
void writeMap(JsonWriter& writer, const std::map<std::string, std::string>& map) {
  writer.beginObject();
  for (const auto& [key, value] : map) {
    writer.key(key);
    writer.string(value);
  }
  writer.endObject();
}

// Consumes one whole object, up to the point where nextKey reports its end. `member` serves only
// the error messages; it may view the caller's key string, which stays intact because the keys
// here go into a separate local.
std::map<std::string, std::string> readMap(JsonReader& reader, std::string_view member) {
  if (reader.peek() != JsonReader::Kind::object) reader.fail(fmt::format("\"{}\" must be an object", member));
  std::map<std::string, std::string> map;
  std::string key;
  reader.beginObject();
  while (reader.nextKey(key)) {
    if (reader.peek() != JsonReader::Kind::string) {
      reader.fail(fmt::format("the values of \"{}\" must be strings", member));
    }
    // A key given twice would let two readers see different content.
    if (!map.try_emplace(key, reader.readString()).second) {
      reader.fail(fmt::format("\"{}\" repeats the key \"{}\"", member, key));
    }
  }
  return map;
}

std::int64_t readVersion(JsonReader& reader) {
  if (reader.peek() != JsonReader::Kind::number) reader.fail("\"version\" must be an integer");
  std::int64_t version = 0;
  if (!reader.readNumber().asInt64(version)) reader.fail("\"version\" must be a 64-bit integer");
  return version;
}

// One bit per member, so that a single unsigned can hold the set already read: after "version" and
// "checksums" it is 1 | 4 = 5, and 5 & 2 == 0 shows that "captures" is still missing.
enum Member : unsigned { kVersion = 1u, kCaptures = 2u, kChecksums = 4u, kLinks = 8u };

}  // namespace

std::string encodeManifest(const Manifest& manifest) {
  // An estimate, not an exact length: 10 records and 20 checksums give 4000 + 2400 + 64 = 6464.
  // Links are not counted.
  JsonWriter writer(manifest.captures.size() * 400 + manifest.checksums.size() * 120 + 64);
  writer.beginObject();
  writer.plainKey("version");
  writer.integer(manifest.version);
  writer.plainKey("captures");
  writer.beginArray();
  for (const Capture& capture : manifest.captures) writeCapture(writer, capture);
  writer.endArray();
  writer.plainKey("checksums");
  writeMap(writer, manifest.checksums);
  // Presence alone decides, so an empty map is still written as {}. The version is not consulted:
  // the caller must set both together, since restore refuses version 1 with links and version 2
  // without.
  if (manifest.links) {
    writer.plainKey("links");
    writeMap(writer, *manifest.links);
  }
  writer.endObject();
  return writer.take();
}

Manifest decodeManifest(std::string_view text) {
  JsonReader reader(text);
  if (reader.peek() != JsonReader::Kind::object) reader.fail("the manifest must be an object");
  Manifest manifest;
  unsigned seen = 0;
  // Called before the member's value is read, so a repeat is refused before it can touch what the
  // first one stored.
  const auto first = [&](Member member, std::string_view name) {
    if ((seen & member) != 0) reader.fail(fmt::format("the manifest repeats \"{}\"", name));
    seen |= member;
  };
  std::string key;
  reader.beginObject();
  while (reader.nextKey(key)) {
    if (key == "version") {
      first(kVersion, key);
      manifest.version = readVersion(reader);
    } else if (key == "captures") {
      first(kCaptures, key);
      readCaptureArray(reader, manifest.captures);
    } else if (key == "checksums") {
      first(kChecksums, key);
      manifest.checksums = readMap(reader, key);
    } else if (key == "links") {
      // Marked before the null test, so a null "links" followed by a second "links" still counts
      // as a repeat.
      first(kLinks, key);
      if (reader.peek() == JsonReader::Kind::null) {
        reader.readNull();  // null means absent
      } else {
        manifest.links = readMap(reader, key);
      }
    } else {
      // The value must be consumed even though it is unused, or the reader would not stand at the
      // next key.
      reader.skipValue();
    }
  }
  reader.finish();
  // "links" is left out because version 1 manifests have none.
  constexpr std::pair<Member, std::string_view> kRequired[] = {
      {kVersion, "version"}, {kCaptures, "captures"}, {kChecksums, "checksums"}};
  for (const auto& [member, name] : kRequired) {
    if ((seen & member) == 0) reader.fail(fmt::format("the manifest lacks the key \"{}\"", name));
  }
  return manifest;
}

}  // namespace stowpad::MaterialBackup
