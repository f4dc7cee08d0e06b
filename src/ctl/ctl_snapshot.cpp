// snapshot: publishes the library's box for the widget. Writes "snapshot.json"
// into the shared folder with the materials (pictures as thumbnails beside it),
// the poses of a settled pile, and optionally a recorded arrival of some
// materials (a fall from PileArrival start positions sampled at 60 Hz) to be
// shown a number of seconds from now.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <iostream>
#include <random>

#include "ctl_context.hpp"
#include "ctl_thumbnail.hpp"
#include "snapshot_publisher.hpp"
#include "stowpad/motion/pile_arrival.hpp"
#include "stowpad/platform/file_system.hpp"
#include "stowpad/snapshot/widget_snapshot.hpp"

namespace stowpad::ctl {

namespace {

using SnapshotPublisher::kSceneHeight;
using SnapshotPublisher::kSceneWidth;
// The recorded fall: gravity in points per second², the delay between cards,
// the bounce after landing, the sampling rate.
constexpr double kGravity = 2600;
constexpr double kStagger = 0.05;
constexpr double kBounceHeight = 9;
// Two half waves of the 0.11 s used in the bounce formula, so the bounce ends at height zero.
constexpr double kBounceDuration = 0.22;
constexpr double kSampleRate = 60;

std::string idText(const Uuid& id) { return id.string(); }

struct ArrivalRequest {
  std::vector<Uuid> ids;
  double presentIn = 30;
};

// The fall of each arriving card from its PileArrival start to its resting
// pose: free fall with a staggered start, then a small damped bounce.
WidgetMotionReplay recordArrival(const std::vector<WidgetMaterial>& arriving, const WidgetPoseMap& resting,
                                 Timestamp now, double presentIn) {
  std::vector<Size> sizes;
  for (const WidgetMaterial& material : arriving) {
    // at() throws when a material has no settled pose. sizes keeps the order of arriving, so that
    // starts[i] belongs to arriving[i].
    const WidgetPose& pose = resting.at(idText(material.id));
    sizes.push_back({pose.width, pose.height});
  }
  // Seeded from the time passed in, in milliseconds, so the same time gives the generator the same
  // sequence.
  std::mt19937_64 generator(static_cast<std::uint64_t>(now.seconds * 1000));
  const std::vector<Point> starts =
      PileArrival::positions(std::span<const Size>(sizes), Size{kSceneWidth, kSceneHeight}, 1.0, generator);

  struct Fall {
    std::string id;
    WidgetPose start;
    WidgetPose end;
    double delay;
    double fallTime;
  };
  std::vector<Fall> falls;
  double endTime = 0;
  std::uniform_real_distribution<double> spin(-0.6, 0.6);
  for (std::size_t i = 0; i < arriving.size(); ++i) {
    Fall fall;
    fall.id = idText(arriving[i].id);
    fall.end = resting.at(fall.id);
    // Size and the other fields come from the resting pose; only position and angle differ at the
    // start.
    fall.start = fall.end;
    fall.start.x = starts[i].x;
    fall.start.y = starts[i].y;
    fall.start.angle = fall.end.angle + spin(generator);
    fall.delay = kStagger * static_cast<double>(i);
    // Solves height = gravity * t² / 2 for t: a drop of 1300 points takes sqrt(2600 / 2600) = 1 s.
    // The floor of 1 point keeps the time above zero, which the division for u needs.
    fall.fallTime = std::sqrt(2 * std::max(fall.start.y - fall.end.y, 1.0) / kGravity);
    // A maximum over all cards, because an early card with a long way down can finish after a
    // later one.
    endTime = std::max(endTime, fall.delay + fall.fallTime + kBounceDuration);
    falls.push_back(fall);
  }

  std::vector<WidgetMotionFrame> frames;
  // Rounded up, with both ends included: endTime 1.22 gives ceil(73.2) = 74, thus 75 frames from n
  // = 0 to 74, and the last is held at 1.22 instead of 74 / 60 = 1.233.
  const int count = static_cast<int>(std::ceil(endTime * kSampleRate));
  for (int n = 0; n <= count; ++n) {
    WidgetMotionFrame frame;
    frame.time = std::min(n / kSampleRate, endTime);
    for (const Fall& fall : falls) {
      // Zero until the card's delay is over, which keeps it at its start pose.
      const double t = std::max(frame.time - fall.delay, 0.0);
      WidgetPose pose = fall.end;
      if (t < fall.fallTime) {
        const double u = t / fall.fallTime;  // the share of the fall's time
        // y grows upward, so the drop is subtracted. Height follows gravity while x and angle move
        // evenly with u.
        const double drop = 0.5 * kGravity * t * t;
        pose.y = fall.start.y - drop;
        pose.x = fall.start.x + (fall.end.x - fall.start.x) * u;
        pose.angle = fall.start.angle + (fall.end.angle - fall.start.angle) * u;
      } else {
        // The absolute sine keeps the card at or above its rest, and the decay makes the second
        // hop lower: about 4.1 points at 0.055 s, then about 0.9 at 0.165 s. Once kBounceDuration
        // is over, the pose is exactly the resting one.
        const double after = t - fall.fallTime;
        if (after < kBounceDuration) {
          pose.y += kBounceHeight * std::exp(-after / 0.07) * std::abs(std::sin(M_PI * after / 0.11));
        }
      }
      frame.poses[fall.id] = pose;
    }
    frames.push_back(std::move(frame));
  }

  WidgetMotionReplay replay(Uuid::random(), now, std::move(frames));
  replay.presentationDate = Timestamp{now.seconds + presentIn};
  std::vector<std::string> ids;
  for (const Fall& fall : falls) ids.push_back(fall.id);
  replay.arrivingIDs = std::move(ids);
  return replay;
}

// Publishes `library` into `folder`, with the arrival asked for; the answer of the
// snapshot command.
Json publish(const Library& library, const std::string& folder, const ArrivalRequest& arrival, Timestamp now) {
  std::size_t pictureCount = 0;
  std::vector<WidgetMaterial> materials =
      SnapshotPublisher::materials(library, folder, {prepareThumbnails, writeThumbnail}, pictureCount);
  // Has to come before the arrival is built, as each fall ends in its settled pose.
  WidgetPoseMap poses = SnapshotPublisher::settledPoses(materials);

  std::optional<WidgetMotionReplay> replay;
  if (!arrival.ids.empty()) {
    std::vector<WidgetMaterial> arriving;
    for (const Uuid& id : arrival.ids) {
      const auto found = std::find_if(materials.begin(), materials.end(),
                                      [&](const WidgetMaterial& m) { return m.id == id && !m.archived; });
      // Thrown before SnapshotPublisher::write is called. An archived material counts as not
      // found.
      if (found == materials.end()) throw UsageError{"no home material " + id.string()};
      arriving.push_back(*found);
    }
    replay = recordArrival(arriving, poses, now, arrival.presentIn);
  }

  // Moves materials and poses away, so it has to come after recordArrival has read them; the
  // answer therefore counts published.materials.
  const WidgetSnapshot published = SnapshotPublisher::write(folder, now, std::move(materials), std::move(poses),
                                                            {kSceneWidth, kSceneHeight}, replay);

  Json answer = Json::object();
  answer.set("snapshot", fs::join(folder, std::string(WidgetSnapshot::fileName)));
  answer.set("materials", static_cast<long long>(published.materials.size()));
  answer.set("pictures", static_cast<long long>(pictureCount));
  if (replay) {
    Json ids = Json::array();
    // recordArrival fills arrivingIDs and presentationDate on each replay, so both can be
    // dereferenced here.
    for (const std::string& id : *replay->arrivingIDs) ids.push(id);
    answer.set("arriving", std::move(ids));
    answer.set("presentationDate", replay->presentationDate->iso8601());
    answer.set("frames", static_cast<long long>(replay->frames.size()));
  }
  return answer;
}

void snapshot(Context& context, const std::vector<std::string>& words) {
  ArrivalRequest arrival;
  std::optional<std::string> folderOption;
  for (std::size_t i = 0; i < words.size(); ++i) {
    // Takes the following words as ids up to the next one that starts with "--". With none, the
    // list stays empty and no arrival is recorded.
    if (words[i] == "--arrive") {
      while (i + 1 < words.size() && !words[i + 1].starts_with("--")) arrival.ids.push_back(parseId(words[++i]));
    } else if (words[i] == "--present-in") {
      if (i + 1 >= words.size()) throw UsageError{"--present-in needs seconds"};
      const std::string& text = words[++i];
      char* end = nullptr;
      arrival.presentIn = std::strtod(text.c_str(), &end);
      // strtod reports no error for "12x" but leaves end at the x. Empty text is tested apart,
      // since end then already points at the terminator.
      if (text.empty() || *end != '\0' || !std::isfinite(arrival.presentIn)) {
        throw UsageError{"not a number of seconds: " + text};
      }
    } else if (words[i] == "--shared") {
      if (i + 1 >= words.size()) throw UsageError{"--shared needs a folder"};
      folderOption = words[++i];
    } else {
      throw UsageError{"unexpected argument " + words[i]};
    }
  }

  // An explicit --shared wins; the default directory is looked up only without it.
  const std::optional<std::string> folder = folderOption ? folderOption : WidgetSnapshot::sharedDirectory();
  if (!folder) throw UsageError{"no shared folder: set STOWPAD_GROUP_CONTAINER or pass --shared"};
  context.answer(publish(context.existingLibrary(), *folder, arrival, context.now));
}

}  // namespace

bool snapshotWasPublished(const std::optional<std::string>& folder) {
  return folder && fs::entryFacts(fs::join(*folder, std::string(WidgetSnapshot::fileName))).has_value();
}

// Refreshes a snapshot that is already in the shared folder and never creates the first one, which
// is left to the snapshot command. A standard exception from loading or publishing becomes a
// message on standard error, so it does not make the finished change look failed.
void republishSnapshot(Context& context) {
  if (!context.republish) return;
  // Unset, empty and "0" leave publishing on; any other value, even "no", turns it off.
  if (const char* off = std::getenv("STOWPAD_NO_SNAPSHOT"); off != nullptr && *off != '\0' && std::string(off) != "0") {
    return;
  }
  const std::optional<std::string> folder = WidgetSnapshot::sharedDirectory();
  // Getting past this check also means that folder has a value, which the uses of *folder below
  // rely on.
  if (!snapshotWasPublished(folder)) return;
  try {
    Library& library = context.existingLibrary();
    ArrivalRequest arrival;
    // What this run added falls into the widget's pile now; what it removed or
    // archived is simply gone from the next picture.
    arrival.presentIn = 0;
    for (const Uuid& id : context.added) {
      const auto& items = library.items();
      const auto found = std::find_if(items.begin(), items.end(), [&](const Capture& c) { return c.id == id; });
      // publish throws for an id that is no home material and would then write no snapshot, so ids
      // that are gone, archived or trashed are left out first.
      if (found != items.end() && !found->archived && !found->trashed) arrival.ids.push_back(id);
    }
    publish(library, *folder, arrival, context.now);
  } catch (const std::exception& error) {
    // The change itself is saved; only the widget's picture of it is behind.
    std::cerr << "stowpadctl: the change is saved, but the widget snapshot in \"" << *folder
              << "\" could not be published again: " << error.what() << "\n"
              << "stowpadctl: run `stowpadctl snapshot` once the cause is mended\n";
  }
}

namespace {

}  // namespace

void addSnapshotCommands(std::map<std::string, Command>& commands) {
  // The default of 30 in the help text repeats ArrivalRequest::presentIn and has to follow it.
  commands["snapshot"] = {snapshot, "snapshot [--arrive ID ...] [--present-in SECONDS] [--shared DIR]",
                          "Publishes the box for the widget (snapshot.json).",
                          "Writes snapshot.json and picture thumbnails into the shared folder.\n"
                          "  --arrive ID ...        home materials that arrive with a recorded fall\n"
                          "  --present-in SECONDS   when the arrival is shown (default 30)\n"
                          "  --shared DIR           the shared folder; default $STOWPAD_GROUP_CONTAINER/MediumBox,\n"
                          "                         else ${XDG_DATA_HOME:-~/.local/share}/stowpad/MediumBox\n"
                          "Once a snapshot is there, every command that changes the library publishes it\n"
                          "again, with what it added arriving at once (not after --no-snapshot or with\n"
                          "STOWPAD_NO_SNAPSHOT=1).\n"
                          "Answer: {snapshot, materials, pictures[, arriving, presentationDate, frames]}."};
}

}  // namespace stowpad::ctl
