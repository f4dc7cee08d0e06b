/*
 * Builds the library each crash trial starts from and lists the commands to interrupt on it.
 * buildFixture fills a library through its own calls, with fixed dates and seeded contents, and
 * notes in the Fixture the ids the commands will need. The layouts are stages of one build: flat
 * returns first, named goes on to enable named boxes, and dirty then plants leftovers directly in
 * the folder. operationsOn turns a filled Fixture into command lines, each with what verify must
 * tolerate after a kill.
 */
#include "crash_fixture.hpp"

#include <algorithm>
#include <fstream>
#include <random>
#include <stdexcept>

#include "stowpad/platform/file_system.hpp"
#include "stowpad/store/library.hpp"

namespace stowpad::crash {

namespace {

// The parse result is dereferenced unchecked, so `iso` must be a valid ISO 8601 literal.
Timestamp at(const char* iso) { return *Timestamp::parseIso8601(iso); }

void writeBytes(const std::string& path, const std::string& bytes) {
  fs::createDirectories(std::string(fs::parentPath(path)));
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + path);
}

// Takes one draw per byte and keeps its low eight bits, so adding or moving a call changes the
// contents of every file made later.
std::string randomBytes(std::mt19937& random, std::size_t size) {
  std::string bytes(size, '\0');
  for (char& byte : bytes) byte = static_cast<char>(random());
  return bytes;
}

Capture addFile(Library& library, const std::string& source, const char* date) {
  return library.addFile(source, "file", std::nullopt, std::nullopt, at(date), CaptureSource::manual, std::nullopt,
                         CaptureOrigin::fileImport);
}

}  // namespace

const char* layoutName(Layout layout) {
  switch (layout) {
    case Layout::flat: return "flat";
    case Layout::named: return "named";
    case Layout::dirty: return "dirty";
  }
  return "?";
}

Fixture buildFixture(Layout layout, const std::string& folder, Size size) {
  // For `large`, big.bin has 3,000,000 bytes instead of 300,000 and the source album 200 photos
  // instead of 20.
  const std::size_t scale = size == Size::large ? 10 : 1;
  Fixture fixture;
  fixture.layout = layout;
  fixture.folder = folder;
  // The fixed seed gives all three layouts the same contents for one size, as every draw comes
  // before the first return.
  std::mt19937 random(20240505);
  const std::string sources = folder + "/sources";
  const std::string root = folder + "/library";
  fs::createDirectories(folder + "/data");

  // What the add operations bring in: a large file and a folder of many small ones.
  writeBytes(sources + "/big.bin", randomBytes(random, scale * 300'000));
  for (std::size_t i = 0; i < scale * 20; ++i) {
    writeBytes(sources + "/album/photo-" + std::to_string(i) + ".jpg", randomBytes(random, 2048));
  }

  Library library(root);
  library.setCalendar(Calendar::utc());
  const char* days[] = {"2024-05-01T09:00:00Z", "2024-05-02T09:00:00Z", "2024-05-03T09:00:00Z"};
  std::vector<Uuid> early;
  // Later code relies on positions in `early`: 0 to 8 are these notes, 9 to 14 the files, 15 the
  // album folder. The first four become the Trip collection.
  for (int i = 0; i < 9; ++i) {
    early.push_back(library.addText("note " + std::to_string(i) + " with words", std::nullopt, std::nullopt,
                                    CaptureSource::manual, CaptureOrigin::quickNote, at(days[i % 2]))
                        .id);
  }
  // Each round overwrites the same staging file, with 200,000 to 450,000 bytes when large (i = 5:
  // 10 * (20,000 + 25,000)), so the library must hold its own copy once addFile returns.
  for (int i = 0; i < 6; ++i) {
    writeBytes(folder + "/staging.bin", randomBytes(random, scale * (20'000 + 5'000 * static_cast<std::size_t>(i))));
    const Capture file = addFile(library, folder + "/staging.bin", days[i % 2]);
    early.push_back(file.id);
    fixture.bigFileIds.push_back(file.id);
  }
  fs::removeItem(folder + "/staging.bin");
  for (std::size_t i = 0; i < scale * 6; ++i) {
    writeBytes(folder + "/album/" + std::to_string(i) + ".txt", randomBytes(random, 1024));
  }
  early.push_back(addFile(library, folder + "/album", days[0]).id);
  fs::removeItem(folder + "/album");
  // A recording whose twin copy lives in Recordings/ under its name.
  const std::string recording = randomBytes(random, scale * 10'000);
  writeBytes(folder + "/Capture-1.mov", recording);
  writeBytes(root + "/Recordings/Capture-1.mov", recording);
  const Capture twin = addFile(library, folder + "/Capture-1.mov", days[2]);
  fs::removeItem(folder + "/Capture-1.mov");
  fixture.twinOwner = twin.id;

  // A named collection and a daily one; the rest stays home.
  fixture.tripBatch = *library.archive(std::vector<Uuid>(early.begin(), early.begin() + 4), at("2024-05-02T12:00:00Z"),
                                       Calendar::utc(), "manual", std::string("Trip"));
  library.save();
  library.rollover(at("2024-05-02T12:00:00Z"), Calendar::utc());
  library.save();
  // The rollover's collection is recognised only by not being Trip; of several, the last would be
  // kept.
  for (const CaptureCollection& collection : library.collections()) {
    if (collection.id != fixture.tripBatch) fixture.dailyBatch = collection.id;
  }
  for (int i = 0; i < 5; ++i) {
    library.addText("today " + std::to_string(i), std::nullopt, std::nullopt, CaptureSource::automatic,
                    CaptureOrigin::clipboard, at(days[2]));
  }
  library.setFavorite(true, {early[5], twin.id});
  // Gathered after the archiving, the rollover and the last additions, so it holds just what is
  // still unarchived. operationsOn takes its front and needs at least one.
  for (const Capture& capture : library.items()) {
    if (!capture.archived) fixture.homeIds.push_back(capture.id);
  }
  if (layout == Layout::flat) return fixture;

  library.enableNamedBoxes();
  if (layout == Layout::named) return fixture;

  // Leftovers: copies of stored files, a staged file whose record still names it, a
  // stray file, a temporary library.json and an empty box folder.
  const Capture& first = library.items().front();
  // `first` and `big` refer into the library's items, so the library must not change while they
  // are used; the steps below touch only the file system.
  const Capture& big = *std::find_if(library.items().begin(), library.items().end(),
                                     [&](const Capture& c) { return c.id == fixture.bigFileIds[0]; });
  const std::string uuid = "0A1B2C3D-0000-4000-8000-00000000ABCD";
  fs::createDirectories(root + "/.material-" + uuid);
  fs::copyTree(library.checkedOwnedURL(first), root + "/.material-" + uuid + "/0");
  fs::copyTree(library.checkedOwnedURL(big), root + "/当前盒子/old-copy.bin");
  fs::createDirectories(root + "/.Deleting-" + uuid);
  // library.json is not rewritten, so the record misses its file until a repair. The copy after
  // this has to read from the staging folder, as the old path is gone.
  fs::moveItem(library.checkedOwnedURL(big), root + "/.Deleting-" + uuid + "/" + big.file);
  fs::copyTree(root + "/.Deleting-" + uuid + "/" + big.file, root + "/stray-copy.bin");
  // No record names this file, yet examine counts its digest, so the repair must keep its words in
  // the library or the trash.
  writeBytes(root + "/当前盒子/stray.txt", "a user's own words");
  writeBytes(root + "/.library.json." + uuid + ".tmp", "[]");
  fs::createDirectories(root + "/2024-05-09_每日收纳_1_ABCDEF");
  return fixture;
}

std::vector<Operation> operationsOn(const Fixture& fixture) {
  const std::string sources = fixture.folder + "/sources";
  // Outside the flat layout any command may leave a ".material-" folder, so `add` appends this to
  // each operation's own prefixes.
  const std::vector<std::string> named = fixture.layout == Layout::flat ? std::vector<std::string>{}
                                                                        : std::vector<std::string>{".material-"};
  std::vector<std::string> home;
  for (const Uuid& id : fixture.homeIds) home.push_back(id.string());
  std::vector<Operation> operations;
  // The longest list, the flat one, has 14 operations; growing past 32 would reallocate and leave
  // earlier pointers dangling.
  operations.reserve(32);  // `add` hands out pointers into it
  const auto add = [&](std::string name, std::vector<std::string> arguments, std::vector<std::string> prefixes = {}) {
    for (const std::string& prefix : named) prefixes.push_back(prefix);
    // The last three values are removes, trashes and stagesFilesBeforeSaving: no loss is excused
    // unless the caller sets them through the returned pointer.
    operations.push_back({name + " (" + layoutName(fixture.layout) + ")", fixture.layout, std::move(arguments),
                          std::move(prefixes), {}, false, false});
    return &operations.back();
  };

  if (fixture.layout == Layout::dirty) {
    // The repair itself interrupted: what it had not reached yet stays for the next run.
    add("check --repair", {"check", "--repair"}, {".material-", ".Deleting-"});
    return operations;
  }
  add("add-text", {"add-text", "a note written while the power failed"});
  const std::string adding(library_layout::kAddingStagingPrefix);
  add("add-file", {"add-file", sources + "/big.bin", "--kind", "file"}, {adding});
  add("add-file folder", {"add-file", sources + "/album", "--kind", "file"}, {adding});
  add("archive", {"archive", "--name", "Crash box"});
  add("rollover", {"--now", "2024-05-09T12:00:00Z", "rollover"});
  add("restore", {"restore", fixture.tripBatch.string()});
  add("rename-collection", {"rename-collection", fixture.tripBatch.string(), "Renamed trip"});
  add("collection-favorite", {"collection-favorite", fixture.dailyBatch.string(), "on"});
  std::vector<std::string> favorite{"favorite", "on"};
  favorite.insert(favorite.end(), home.begin(), home.end());
  add("favorite", favorite);
  add("place", {"place", home.front(), "new:Placed box"});
  // The other layouts have named boxes already. The prefix is given here because `named` is empty
  // for flat.
  if (fixture.layout == Layout::flat) add("named-boxes", {"named-boxes"}, {".material-"});
  std::vector<std::string> trash{"trash", "on"};
  trash.insert(trash.end(), home.begin(), home.end());
  add("trash", trash);

  Operation* systemTrash = add("system-trash", {"system-trash", fixture.twinOwner.string(), fixture.bigFileIds[0].string(),
                                                fixture.bigFileIds[1].string()},
                               {"Stowpad-"});
  // Must repeat the ids in the arguments, as verify excuses only these records for being gone.
  // With `trashes` set, their contents must still turn up in the library or the trash.
  systemTrash->removes = {fixture.twinOwner, fixture.bigFileIds[0], fixture.bigFileIds[1]};
  systemTrash->trashes = true;
  systemTrash->stagesFilesBeforeSaving = true;
  Operation* remove = add("delete", {"delete", fixture.bigFileIds[2].string(), fixture.bigFileIds[3].string()},
                          {".Deleting-"});
  // `trashes` stays false, so examine lists these files' digests as ones that may vanish.
  remove->removes = {fixture.bigFileIds[2], fixture.bigFileIds[3]};
  remove->stagesFilesBeforeSaving = true;
  return operations;
}

}  // namespace stowpad::crash
