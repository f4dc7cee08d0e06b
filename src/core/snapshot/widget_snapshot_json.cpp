// The JSON form of the snapshot records: encoding with the project's writer and
// strict decoding straight into the records with the pull reader (no tree).

#include <array>
#include <cstdint>
#include <cstring>
#include <exception>
#include <optional>

#include "stowpad/platform/json_reader.hpp"
#include "stowpad/platform/json_writer.hpp"
#include "stowpad/platform/error.hpp"
#include "stowpad/snapshot/widget_snapshot.hpp"

namespace stowpad {

namespace {

// ---- Encoding ----

void writeTimestamp(JsonWriter& out, Timestamp value) { out.number(value.seconds); }

// All six keys are written for every pose, because Decoder::pose() rejects an object that lacks
// one of them.
void writePose(JsonWriter& out, const WidgetPose& pose) {
  out.beginObject();
  out.key("x");
  out.number(pose.x);
  out.key("y");
  out.number(pose.y);
  out.key("width");
  out.number(pose.width);
  out.key("height");
  out.number(pose.height);
  out.key("angle");
  out.number(pose.angle);
  out.key("z");
  out.number(pose.z);
  out.endObject();
}

// An object rather than an array: each id is the key of its pose, so the decoder has the id before
// it reads the pose. With no poses an empty object is written, which still satisfies the decoder's
// demand for the key.
void writePoses(JsonWriter& out, const WidgetPoseMap& poses) {
  out.beginObject();
  for (const auto& [id, pose] : poses) {
    out.key(id);
    writePose(out, pose);
  }
  out.endObject();
}

// The nine keys written without a condition are the nine that Decoder::material() requires. A key
// added here needs a bit there only if files without it are to be refused.
void writeMaterial(JsonWriter& out, const WidgetMaterial& material) {
  out.beginObject();
  out.key("id");
  out.string(material.id.string());
  out.key("name");
  out.string(material.name);
  out.key("category");
  out.string(material.category);
  // An unset text leaves its key out instead of writing null; optionalText() reads null as unset
  // too. A set but empty text is written and stays set.
  if (material.source) {
    out.key("source");
    out.string(*material.source);
  }
  if (material.origin) {
    out.key("origin");
    out.string(*material.origin);
  }
  out.key("favorite");
  out.boolean(material.favorite);
  out.key("archived");
  out.boolean(material.archived);
  out.key("date");
  writeTimestamp(out, material.date);
  out.key("image");
  out.string(material.image);
  out.key("width");
  out.number(material.width);
  out.key("height");
  out.number(material.height);
  out.endObject();
}

// The id, createdAt and frames keys are written even when there are no frames, since
// Decoder::replay() requires them.
void writeReplay(JsonWriter& out, const WidgetMotionReplay& replay) {
  out.beginObject();
  out.key("id");
  out.string(replay.id.string());
  out.key("createdAt");
  writeTimestamp(out, replay.createdAt);
  if (replay.presentationDate) {
    out.key("presentationDate");
    writeTimestamp(out, *replay.presentationDate);
  }
  // An empty list is written as an empty array and so stays distinct from an unset one, whose key
  // is missing.
  if (replay.arrivingIDs) {
    out.key("arrivingIDs");
    out.beginArray();
    for (const std::string& id : *replay.arrivingIDs) out.string(id);
    out.endArray();
  }
  out.key("frames");
  out.beginArray();
  for (const WidgetMotionFrame& frame : replay.frames) {
    out.beginObject();
    out.key("time");
    out.number(frame.time);
    out.key("poses");
    writePoses(out, frame.poses);
    out.endObject();
  }
  out.endArray();
  out.endObject();
}

// ---- Decoding ----

// Exact comparison of a decoded key with a field name; the constant length lets
// the comparison be inlined (this runs for every key of a large file).
template <std::size_t N>
inline bool keyIs(std::string_view key, const char (&name)[N]) noexcept {
  // N counts the terminating null: for "date" it is 5 and four bytes are compared. The size test
  // comes first so that memcmp cannot read past a shorter key.
  return key.size() == N - 1 && std::memcmp(key.data(), name, N - 1) == 0;
}

// Value of a hexadecimal digit in either case, -1 for any other byte.
// Reads records strictly; every fault throws (and decode() turns it into nothing).
class Decoder {
 public:
  explicit Decoder(std::string_view text) noexcept : reader_(text) {}

  // Each required key sets its own bit in seen, so the keys may come in any order and a repeated
  // one counts once. The six bits add up to 63; precedingArrivals and replay have none and may be
  // missing.
  WidgetSnapshot snapshot() {
    WidgetSnapshot result;
    unsigned seen = 0;
    reader_.beginObject();
    std::string_view key;
    std::string scratch;  // holds a key with escapes; empty ones allocate nothing
    while (reader_.nextKeyView(key, scratch)) {
      if (keyIs(key, "date")) {
        result.date = timestamp();
        seen |= 1u;
      } else if (keyIs(key, "language")) {
        reader_.readString(result.language);
        seen |= 2u;
      } else if (keyIs(key, "materials")) {
        // Emptied first, so that a repeated key replaces the earlier list instead of adding to it.
        result.materials.clear();
        reader_.beginArray();
        while (reader_.nextElement()) result.materials.push_back(material());
        seen |= 4u;
      } else if (keyIs(key, "poses")) {
        poses(result.poses);
        seen |= 8u;
      } else if (keyIs(key, "sceneWidth")) {
        result.sceneWidth = number();
        seen |= 16u;
      } else if (keyIs(key, "sceneHeight")) {
        result.sceneHeight = number();
        seen |= 32u;
      } else if (keyIs(key, "precedingArrivals")) {
        if (takeNull()) {
          result.precedingArrivals.reset();
        } else {
          // Filled apart and then moved in, so an empty array gives a set but empty list while
          // null gives an unset one.
          std::vector<WidgetMotionReplay> arrivals;
          reader_.beginArray();
          while (reader_.nextElement()) arrivals.push_back(replay());
          result.precedingArrivals = std::move(arrivals);
        }
      } else if (keyIs(key, "replay")) {
        if (takeNull()) {
          result.replay.reset();
        } else {
          result.replay = replay();
        }
      } else {
        // An unknown key is no fault, but its value has to be consumed so that the reader stands
        // at the next key.
        reader_.skipValue();
      }
    }
    reader_.finish();
    // Checked only after the object has closed, as the last key read may be the one still needed.
    require(seen, 63u);
    return result;
  }

 private:
  // Callers set only bits that are in all, so equality means that none is missing: a pose without
  // z ends with 31 against 63 and fails.
  void require(unsigned seen, unsigned all) const {
    if (seen != all) reader_.fail("a required key is missing");
  }

  // Consumes a JSON null and says so; leaves any other value for the caller.
  bool takeNull() {
    if (reader_.peek() != JsonReader::Kind::null) return false;
    reader_.readNull();
    return true;
  }

  double number() { return reader_.readNumber().asDouble(); }
  // A date is a bare number of seconds, the form writeTimestamp() emits, not a text.
  Timestamp timestamp() { return Timestamp{number()}; }

  // The view may point into scratch_, so it is parsed at once, before another read can overwrite
  // that buffer. The dereference relies on fail() leaving by an exception.
  Uuid uuid() {
    const std::optional<Uuid> id = Uuid::parse(reader_.readStringView(scratch_));
    if (!id) reader_.fail("an id is not a UUID");
    return *id;
  }

  std::optional<std::string> optionalText() {
    if (takeNull()) return std::nullopt;
    return reader_.readString();
  }

  // Bits 1 to 32 stand for the six required fields. A repeated key overwrites its field and leaves
  // the bit set, so the last value wins.
  WidgetPose pose() {
    WidgetPose result;
    unsigned seen = 0;
    reader_.beginObject();
    std::string_view key;
    std::string scratch;
    while (reader_.nextKeyView(key, scratch)) {
      if (keyIs(key, "x")) {
        result.x = number();
        seen |= 1u;
      } else if (keyIs(key, "y")) {
        result.y = number();
        seen |= 2u;
      } else if (keyIs(key, "width")) {
        result.width = number();
        seen |= 4u;
      } else if (keyIs(key, "height")) {
        result.height = number();
        seen |= 8u;
      } else if (keyIs(key, "angle")) {
        result.angle = number();
        seen |= 16u;
      } else if (keyIs(key, "z")) {
        result.z = number();
        seen |= 32u;
      } else {
        reader_.skipValue();
      }
    }
    require(seen, 63u);
    return result;
  }

  // Serves both the snapshot and its replay frames. The map is emptied first, so a repeated poses
  // key replaces the earlier map rather than merging with it.
  void poses(WidgetPoseMap& into) {
    into.clear();
    reader_.beginObject();
    std::string_view id;
    std::string scratch;  // the id stays valid while the pose is read: pose() has its own
    while (reader_.nextKeyView(id, scratch)) {
      const WidgetPose value = pose();
      // Writers emit the keys in order, so the end is almost always the right
      // place; a repeated key keeps its last value.
      into.insert_or_assign(into.end(), std::string(id), value);
    }
  }

  // Nine required fields take bits 1 to 256, together 511; without height the sum is 255 and the
  // record is refused. One bad material costs the whole snapshot, since the exception passes
  // through snapshot() to decode().
  WidgetMaterial material() {
    WidgetMaterial result;
    unsigned seen = 0;
    reader_.beginObject();
    std::string_view key;
    std::string scratch;
    while (reader_.nextKeyView(key, scratch)) {
      if (keyIs(key, "id")) {
        result.id = uuid();
        seen |= 1u;
      } else if (keyIs(key, "name")) {
        reader_.readString(result.name);
        seen |= 2u;
      } else if (keyIs(key, "category")) {
        reader_.readString(result.category);
        seen |= 4u;
      } else if (keyIs(key, "source")) {
        // No bit is set here or for origin: writeMaterial() leaves these keys out when they are
        // unset, so requiring them would refuse its own output.
        result.source = optionalText();
      } else if (keyIs(key, "origin")) {
        result.origin = optionalText();
      } else if (keyIs(key, "favorite")) {
        result.favorite = reader_.readBool();
        seen |= 8u;
      } else if (keyIs(key, "archived")) {
        result.archived = reader_.readBool();
        seen |= 16u;
      } else if (keyIs(key, "date")) {
        result.date = timestamp();
        seen |= 32u;
      } else if (keyIs(key, "image")) {
        reader_.readString(result.image);
        seen |= 64u;
      } else if (keyIs(key, "width")) {
        result.width = number();
        seen |= 128u;
      } else if (keyIs(key, "height")) {
        result.height = number();
        seen |= 256u;
      } else {
        reader_.skipValue();
      }
    }
    require(seen, 511u);
    return result;
  }

  // A frame needs both keys: with time alone, seen ends as 1 instead of 3 and the frame fails. An
  // empty poses object is enough.
  WidgetMotionFrame frame() {
    WidgetMotionFrame result;
    unsigned seen = 0;
    reader_.beginObject();
    std::string_view key;
    std::string scratch;
    while (reader_.nextKeyView(key, scratch)) {
      if (keyIs(key, "time")) {
        result.time = number();
        seen |= 1u;
      } else if (keyIs(key, "poses")) {
        poses(result.poses);
        seen |= 2u;
      } else {
        reader_.skipValue();
      }
    }
    require(seen, 3u);
    return result;
  }

  // Reads the single replay as well as each element of precedingArrivals. The bits of id,
  // createdAt and frames add up to 7; the other two known keys may be missing or null.
  WidgetMotionReplay replay() {
    WidgetMotionReplay result;
    unsigned seen = 0;
    reader_.beginObject();
    std::string_view key;
    std::string scratch;  // holds a key with escapes; empty ones allocate nothing
    while (reader_.nextKeyView(key, scratch)) {
      if (keyIs(key, "id")) {
        result.id = uuid();
        seen |= 1u;
      } else if (keyIs(key, "createdAt")) {
        result.createdAt = timestamp();
        seen |= 2u;
      } else if (keyIs(key, "presentationDate")) {
        // Null has to be taken before timestamp(), which expects a number. It also undoes a value
        // set by an earlier repeat of the key.
        if (takeNull()) {
          result.presentationDate.reset();
        } else {
          result.presentationDate = timestamp();
        }
      } else if (keyIs(key, "arrivingIDs")) {
        if (takeNull()) {
          result.arrivingIDs.reset();
        } else {
          // These ids stay plain text: unlike the replay's own id they do not go through
          // Uuid::parse(), so an entry that is no UUID does not fail here.
          std::vector<std::string> ids;
          reader_.beginArray();
          while (reader_.nextElement()) ids.push_back(reader_.readString());
          result.arrivingIDs = std::move(ids);
        }
      } else if (keyIs(key, "frames")) {
        result.frames.clear();
        reader_.beginArray();
        while (reader_.nextElement()) result.frames.push_back(frame());
        seen |= 4u;
      } else {
        reader_.skipValue();
      }
    }
    require(seen, 7u);
    return result;
  }

  // One reading position shared by all the methods. Each value method must consume exactly one
  // value, nested ones included, or the loop that called it would take what follows for its next
  // key or element.
  JsonReader reader_;
  std::string scratch_;  // a UUID text with escapes
};

}  // namespace

// The key names must match those in Decoder::snapshot(). A name changed on one side only is
// skipped there as unknown, and if it is a required one, decode() then returns nothing.
std::string WidgetSnapshot::encoded() const {
  // Frames are counted over all replays because each carries a pose map of its own, which can
  // outweigh the rest of the text.
  std::size_t frames = 0;
  if (replay) frames += replay->frames.size();
  if (precedingArrivals) {
    for (const auto& arrival : *precedingArrivals) frames += arrival.frames.size();
  }
  // An estimate from counts alone; no text is measured. With 10 materials, 10 poses and 2 frames
  // it gives 512 + 3200 + 1600 + 7680 = 12992.
  JsonWriter out(512 + materials.size() * 320 + poses.size() * 160 + frames * 24 * 160);
  out.beginObject();
  out.key("date");
  writeTimestamp(out, date);
  out.key("language");
  out.string(language);
  out.key("materials");
  out.beginArray();
  for (const WidgetMaterial& material : materials) writeMaterial(out, material);
  out.endArray();
  out.key("poses");
  writePoses(out, poses);
  out.key("sceneWidth");
  out.number(sceneWidth);
  out.key("sceneHeight");
  out.number(sceneHeight);
  // Unset means no key at all, while a set but empty list is written as an empty array and comes
  // back set.
  if (precedingArrivals) {
    out.key("precedingArrivals");
    out.beginArray();
    for (const WidgetMotionReplay& arrival : *precedingArrivals) writeReplay(out, arrival);
    out.endArray();
  }
  if (replay) {
    out.key("replay");
    writeReplay(out, *replay);
  }
  out.endObject();
  return out.take();
}

// All or nothing: a fault at the very end discards the records already read, and the caller gets
// the same empty result whatever the cause.
std::optional<WidgetSnapshot> WidgetSnapshot::decode(std::string_view json) noexcept {
  try {
    Decoder decoder(json);
    return decoder.snapshot();
  } catch (...) {
    // Malformed text, a missing key, a wrong type, a bad id, or memory running
    // out on a hostile file: all mean "no snapshot".
    return std::nullopt;
  }
}

}  // namespace stowpad
