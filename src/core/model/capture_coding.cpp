/*
 * Reads and writes captures as JSON. For reading, a CaptureDecoder checks each member and hands it
 * to a CaptureSink, which fills the record. For writing, a single template serves both JsonWriter,
 * which produces text, and JsonMatcher, which compares existing bytes, so the two cannot drift
 * apart. The encode and decode functions wrap this for strings.
 */
#include "core/model/capture_coding.hpp"
#include "core/model/capture_decoder.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "stowpad/platform/error.hpp"
#include "stowpad/platform/json.hpp"
#include "stowpad/platform/json_matcher.hpp"

namespace stowpad {

Capture readCapture(JsonReader& reader) {
  Capture capture;
  CaptureSink sink(capture);
  CaptureDecoder<CaptureSink>(reader).read(sink);
  return capture;
}

void readCaptureArray(JsonReader& reader, std::vector<Capture>& out,
                      const std::function<void(std::size_t offset)>& progress) {
  if (reader.peek() != JsonReader::Kind::array) reader.fail("expected an array of captures");
  // One decoder serves the whole array, so its scratch strings are reused from element to element.
  CaptureDecoder<CaptureSink> decoder(reader);
  reader.beginArray();
  while (reader.nextElement()) {
    // The record is filled in place. The sink keeps a reference into out, which holds because out
    // does not grow again until this element is done.
    CaptureSink sink(out.emplace_back());
    try {
      decoder.read(sink);
    } catch (...) {
      // Drops the half-read record; the captures completed before it stay in out.
      out.pop_back();
      throw;
    }
    if (progress) progress(reader.offset());
  }
}

namespace {

template <typename Out>
void writeUuid(Out& w, const Uuid& id) {
  // The named local keeps the characters alive while the view is in use.
  const auto text = id.text();
  w.plainString(std::string_view(text.data(), text.size()));
}

// The one spelling of a capture, for the writer and for the matcher that checks
// kept bytes against it.
template <typename Out>
void writeCaptureTo(Out& w, const Capture& c) {
  // The order of keys is free for the decoder but not for encodesAs, which compares bytes:
  // reordering them here would make text written earlier stop matching.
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
  // Absent optionals are left out, not written as null. The decoder takes both as absent, but only
  // the omitted form matches in encodesAs.
  if (c.storagePath) { w.plainKey("storagePath"); w.string(*c.storagePath); }
  if (c.collectionKind) { w.plainKey("collectionKind"); w.string(*c.collectionKind); }
  if (c.returnedToHomeAt) { w.plainKey("returnedToHomeAt"); w.number(c.returnedToHomeAt->seconds); }
  if (c.text) { w.plainKey("text"); w.string(*c.text); }
  if (c.batch) { w.plainKey("batch"); writeUuid(w, *c.batch); }
  if (c.collectionDate) { w.plainKey("collectionDate"); w.number(c.collectionDate->seconds); }
  if (c.collectionName) { w.plainKey("collectionName"); w.string(*c.collectionName); }
  if (c.collectionFavorite) { w.plainKey("collectionFavorite"); w.boolean(*c.collectionFavorite); }
  if (c.collectionNumber) { w.plainKey("collectionNumber"); w.integer(*c.collectionNumber); }
  // Written even when false, as the decoder rejects a capture without archived or trashed.
  w.plainKey("archived");
  w.boolean(c.archived);
  if (c.recordID) { w.plainKey("recordID"); writeUuid(w, *c.recordID); }
  if (c.offset) { w.plainKey("offset"); w.number(*c.offset); }
  w.plainKey("trashed");
  w.boolean(c.trashed);
  if (c.source) { w.plainKey("source"); w.plainString(rawValue(*c.source)); }
  if (c.favorite) { w.plainKey("favorite"); w.boolean(*c.favorite); }
  if (c.category) { w.plainKey("category"); w.plainString(rawValue(*c.category)); }
  if (c.origin) { w.plainKey("origin"); w.plainString(rawValue(*c.origin)); }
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
  // Room for the whole array at once, from the size of the first records: a buffer
  // that doubled while filled would copy and fault in fresh memory again and again
  // (measured: encoding grew 14.6 times from 100k to 300k records).
  constexpr std::size_t kSampled = 256;
  // Starts with 512 bytes per record for at most 256 records, plus the two brackets: 3 captures
  // reserve 1538 bytes.
  JsonWriter writer(std::min<std::size_t>(captures.size(), kSampled) * 512 + 2);
  writer.beginArray();
  for (std::size_t i = 0; i < captures.size(); ++i) {
    writeCapture(writer, captures[i]);
    // Runs once, after record 256, and only if more follow. If those took 76,800 bytes, the
    // average is 300, and 100,000 captures reserve 300 × 100,000 × 9/8 + 4096 = 33,754,096 bytes.
    if (i + 1 == kSampled && captures.size() > kSampled) {
      writer.reserve(writer.text().size() / kSampled * captures.size() * 9 / 8 + 4096);
    }
  }
  writer.endArray();
  return writer.take();
}

std::vector<Capture> decodeCaptures(std::string_view json) {
  JsonReader reader(json);
  // The vector is local, so an error anywhere discards the captures already read, unlike a direct
  // call of readCaptureArray.
  std::vector<Capture> captures;
  readCaptureArray(reader, captures);
  reader.finish();
  return captures;
}

}  // namespace stowpad
