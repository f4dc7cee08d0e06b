/*
 * Decides which captures a display filter lets through, and converts the filter to and from a JSON
 * object. Encoder and decoder share three keys and must change together. The decoder insists on
 * all three and fails on wrong types or unknown categories, but skips keys it does not know.
 */
#include "stowpad/model/capture_display_filter.hpp"

#include <fmt/format.h>

#include "stowpad/platform/json_reader.hpp"
#include "stowpad/platform/json_writer.hpp"
#include "stowpad/platform/error.hpp"

namespace stowpad {

bool CaptureDisplayFilter::isActive() const {
  // Comparing sizes is enough because a category is held at most once, so a smaller set means
  // something is hidden. An empty set counts as active too, and matches then rejects every
  // capture.
  return manualOnly || favoritesOnly || categories.size() != kAllCaptureCategories.size();
}

bool CaptureDisplayFilter::matches(const Capture& capture) const {
  if (manualOnly && capture.source != CaptureSource::manual) return false;
  if (favoritesOnly && !capture.isFavorite()) return false;
  return categories.contains(capture.displayCategory());
}

std::string encodeCaptureDisplayFilter(const CaptureDisplayFilter& filter) {
  JsonWriter writer;
  writer.beginObject();
  writer.key("manualOnly");
  writer.boolean(filter.manualOnly);
  writer.key("favoritesOnly");
  writer.boolean(filter.favoritesOnly);
  writer.key("categories");
  writer.beginArray();
  for (const CaptureCategory category : filter.categories) writer.string(rawValue(category));
  writer.endArray();
  writer.endObject();
  return writer.take();
}

namespace {

// Peeks before reading so that the failure names the offending key.
bool readFlag(JsonReader& reader, std::string_view key) {
  if (reader.peek() != JsonReader::Kind::boolean) reader.fail(fmt::format("\"{}\" is not a boolean", key));
  return reader.readBool();
}

}  // namespace

CaptureDisplayFilter decodeCaptureDisplayFilter(std::string_view json) {
  JsonReader reader(json);
  CaptureDisplayFilter filter;
  bool sawManual = false;
  bool sawFavorites = false;
  bool sawCategories = false;
  if (reader.peek() != JsonReader::Kind::object) reader.fail("the display filter is not an object");
  reader.beginObject();
  std::string key;
  std::string raw;
  while (reader.nextKey(key)) {
    if (key == "manualOnly") {
      filter.manualOnly = readFlag(reader, key);
      sawManual = true;
    } else if (key == "favoritesOnly") {
      filter.favoritesOnly = readFlag(reader, key);
      sawFavorites = true;
    } else if (key == "categories") {
      if (reader.peek() != JsonReader::Kind::array) reader.fail("\"categories\" is not an array");
      // Drops whatever a new filter starts with, and the entries of an earlier "categories" key,
      // so the last array wins instead of being merged.
      filter.categories.clear();
      reader.beginArray();
      while (reader.nextElement()) {
        if (reader.peek() != JsonReader::Kind::string) reader.fail("a category is not a string");
        reader.readString(raw);
        const auto category = captureCategory(raw);
        if (!category) reader.fail(fmt::format("unknown category \"{}\"", raw));
        filter.categories.insert(*category);
      }
      sawCategories = true;
    } else {
      // The value must be consumed here, or the next nextKey would start in the middle of it.
      reader.skipValue();
    }
  }
  reader.finish();
  // The flags tell an absent key from one that holds the default value. An empty "categories"
  // array counts as seen.
  if (!sawManual) reader.fail("missing \"manualOnly\"");
  if (!sawFavorites) reader.fail("missing \"favoritesOnly\"");
  if (!sawCategories) reader.fail("missing \"categories\"");
  return filter;
}

}  // namespace stowpad
