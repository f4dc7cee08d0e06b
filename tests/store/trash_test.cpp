// The library's trash flag, moving materials to the system trash, and permanent deletion.
#include <gtest/gtest.h>

#include "store_test_support.hpp"
#include "stowpad/platform/error.hpp"
#include "support/fault_harness.hpp"
#include "trash_test_support.hpp"
#include "support/library_records.hpp"

namespace stowpad {
namespace {

using testing::contentOf;
using testing::FaultPlan;
using testing::MaterialLibrary;
using testing::readText;

class TrashTest : public ::testing::Test {
 protected:
  MaterialLibrary m;
  // Bound to a member of `m`, so it has to stay declared after it.
  Library& library = m.library;
};

TEST_F(TrashTest, SetTrashedFlagsTheSelectedRecordsAndSaves) {
  const Capture a = m.add("a", "A");
  const Capture b = m.add("b", "B");
  // The random id matches no record. Such ids are ignored, and the known ones in the same
  // selection still take effect.
  library.setTrashed(true, {a.id, Uuid::random()});
  EXPECT_TRUE(library.items()[0].trashed);
  EXPECT_FALSE(library.items()[1].trashed);
  // Opening the folder again reads library.json, which shows that the flag was saved and not only
  // changed in memory.
  EXPECT_TRUE(Library(m.root, Library::Opening::existing).items()[0].trashed);
  // Flagging moves nothing: the stored file is still at its old place.
  EXPECT_EQ(readText(library.checkedOwnedURL(a)), "A");

  library.setTrashed(false, {a.id});
  EXPECT_FALSE(Library(m.root, Library::Opening::existing).items()[0].trashed);
}

TEST_F(TrashTest, SetTrashedPutsItemsBackWhenTheSaveFails) {
  const Capture a = m.add("a", "A");
  {
    // Fails the first file step of the call. The inner block ends the plan before the checks below
    // open the library again.
    FaultPlan plan(1);
    EXPECT_THROW(library.setTrashed(true, {a.id}), Error);
  }
  EXPECT_FALSE(library.items()[0].trashed);
  EXPECT_FALSE(Library(m.root, Library::Opening::existing).items()[0].trashed);
}

TEST_F(TrashTest, SystemTrashMovesFilesAndRecordsIntoOneFolder) {
  const Capture a = m.add("a", "A");
  const Capture b = m.add("b", "B");
  std::string location;
  const auto trash = m.trash();
  EXPECT_EQ(library.moveToSystemTrash({a.id}, [&](const std::string& folder) { return location = trash(folder); }), 1u);

  EXPECT_EQ(library.items(), std::vector<Capture>{b});
  EXPECT_EQ(Library(m.root, Library::Opening::existing).items(), std::vector<Capture>{b});
  EXPECT_TRUE(std::filesystem::path(location).filename().string().starts_with("Stowpad-"));
  // The records travel with their files, so the folder in the trash still tells what each file
  // was.
  EXPECT_EQ(decodeCaptures(readText(location + "/materials.json")), std::vector<Capture>{a});
  EXPECT_EQ(readText(location + "/" + a.file), "A");
  EXPECT_FALSE(std::filesystem::exists(m.root + "/Originals/" + a.file));
  // The staging folder is built in the root and handed over whole, so none may stay behind there.
  EXPECT_TRUE(m.rootEntries("Stowpad-").empty());
}

TEST_F(TrashTest, NothingSelectedDoesNothing) {
  m.add("a", "A");
  bool called = false;
  // With no matching record the call returns 0 before it makes a staging folder or calls the
  // trash.
  EXPECT_EQ(library.moveToSystemTrash({Uuid::random()}, [&](const std::string& f) { called = true; return f; }), 0u);
  EXPECT_EQ(library.deletePermanently({Uuid::random()}), 0u);
  EXPECT_FALSE(called);
  EXPECT_TRUE(m.rootEntries("Stowpad-").empty());
  EXPECT_TRUE(m.rootEntries(".Deleting-").empty());
}

// Another record's content must never leave with the selection: the same `file`, or
// another `file` whose path leads to the same stored file.
TEST_F(TrashTest, AStoredFileSharedWithARemainingRecordStays) {
  // Both rounds use the same library, so each has to clear its records at the end.
  for (const bool sameFileName : {true, false}) {
    SCOPED_TRACE(sameFileName ? "same file" : "same location");
    const Capture a = m.add("a", "A");
    Capture other = a;
    other.id = Uuid::random();
    if (!sameFileName) {
      // The names differ but the path leads to the file of `a`, so comparing `file` alone would
      // miss that the content is shared.
      other.file = "different-" + a.file;
      other.storagePath = "Originals/" + a.file;
    }
    testing::records(library).push_back(other);
    library.save();

    for (const auto operation : {0, 1}) {
      // A third record on the same file. After it goes, `a` and `other` still need the content.
      const Capture victim = m.addSharing(a, "victim");
      if (operation == 0) {
        EXPECT_EQ(library.moveToSystemTrash({victim.id}, m.trash()), 1u);
        EXPECT_EQ(decodeCaptures(readText(m.lastTrashed + "/materials.json")), std::vector<Capture>{victim});
        // The victim's record is listed in materials.json, but its file is absent from the folder
        // because it had to stay in the library.
        EXPECT_FALSE(std::filesystem::exists(m.lastTrashed + "/" + a.file));
      } else {
        EXPECT_EQ(library.deletePermanently({victim.id}), 1u);
      }
      EXPECT_EQ(readText(library.checkedOwnedURL(other)), "A");
    }
    // Selecting both sharers at once leaves no record behind, so the next round begins with an
    // empty library.
    library.deletePermanently({a.id, other.id});
  }
}

TEST_F(TrashTest, AMissingStoredFileIsSkippedButItsRecordLeaves) {
  const Capture a = m.add("a", "A");
  const Capture b = m.add("b", "B");
  std::filesystem::remove(library.checkedOwnedURL(a));
  // Counts records, not files: 2 is returned although only the file of `b` could be moved.
  EXPECT_EQ(library.moveToSystemTrash({a.id, b.id}, m.trash()), 2u);
  EXPECT_TRUE(library.items().empty());
  const std::string folder = m.trashed().at(0);
  EXPECT_EQ(readText(folder + "/" + b.file), "B");
  EXPECT_FALSE(std::filesystem::exists(folder + "/" + a.file));
}

// One round of the twin test: what the file in Recordings holds, whether another record keeps the
// same name, and whether the twin is then expected to leave with the material.
struct TwinCase {
  const char* label;
  const char* twinContent;
  bool remainingRecordWithSameName;
  bool twinGoes;
};

TEST_F(TrashTest, AnIdenticalRecordingTwinGoesWithItsMaterial) {
  const TwinCase cases[] = {
      {"identical twin", "take", false, true},
      {"different content", "other take", false, false},
      {"name still used", "take", true, false},
  };
  for (const TwinCase& c : cases) {
    SCOPED_TRACE(c.label);
    const Capture a = m.add("Capture-2024.mov", "take", "mov");
    // This record's own content differs, but it bears the twin's name. That alone keeps the twin
    // in place, even though its bytes equal those of `a`.
    if (c.remainingRecordWithSameName) m.add("Capture-2024.mov", "another", "mov");
    const std::string twin = m.root + "/Recordings/Capture-2024.mov";
    testing::writeText(twin, c.twinContent);
    library.moveToSystemTrash({a.id}, m.trash());
    const std::string folder = m.lastTrashed;
    EXPECT_EQ(readText(folder + "/" + a.file), "take");
    // In the trash the twin is named after the stored file with "recording-" in front, so the two
    // cannot collide in the one folder.
    EXPECT_EQ(std::filesystem::exists(folder + "/recording-" + a.file), c.twinGoes);
    EXPECT_EQ(std::filesystem::exists(twin), !c.twinGoes);
    // A round can leave a twin and a second record behind. Both are cleared because every round
    // uses the same material name.
    std::filesystem::remove_all(m.root + "/Recordings");
    std::set<Uuid> all;
    for (const Capture& capture : library.items()) all.insert(capture.id);
    library.deletePermanently(all);
  }
}

TEST_F(TrashTest, ATwinPathThatIsALinkAbortsTheTrash) {
  const Capture a = m.add("Capture-1.mov", "take", "mov");
  std::filesystem::create_directories(m.dir / "elsewhere");
  // The link's target is an empty folder, so no twin exists there. The link on the path is enough
  // to abort.
  std::filesystem::create_directory_symlink(m.dir / "elsewhere", m.root + "/Recordings");
  const auto contents = testing::storedContents(library);
  try {
    library.moveToSystemTrash({a.id}, m.trash());
    FAIL() << "expected a failure";
  } catch (const Error& error) {
    EXPECT_TRUE(error.is(FileErrorKind::writeInvalidFileName)) << error.description();
  }
  testing::expectIntact(m.root, contents);
  EXPECT_EQ(library.items().size(), 1u);
  EXPECT_TRUE(m.rootEntries("Stowpad-").empty());
  EXPECT_TRUE(m.trashed().empty());
}

// Fails the Nth create step only (staging folder, materials.json, the save, ...).
class CreateFault {
 public:
  // Counts create steps alone, so renames and removals in between do not shift the number.
  CreateFault(std::size_t failAt) : plan_(failAt, faults::Operation::create) {}

 private:
  FaultPlan plan_;
};

TEST_F(TrashTest, AFailedSaveAfterTheTrashBringsTheFilesBackFromIt) {
  const Capture a = m.add("a", "A");
  const Capture b = m.add("b", "B");
  const auto contents = testing::storedContents(library);
  const std::vector<Capture> before = library.items();
  // Creates: the staging folder, materials.json, then the save.
  {
    // The third create comes after the trash callback has run, so the rollback has to fetch the
    // files from the place the callback returned, not from the staging folder.
    CreateFault fault(3);
    EXPECT_THROW(library.moveToSystemTrash({a.id, b.id}, m.trash()), Error);
  }
  EXPECT_EQ(library.items(), before);
  testing::expectIntact(m.root, contents);
  EXPECT_TRUE(m.trashed().empty()) << "the folder in the trash is removed";
  EXPECT_TRUE(m.rootEntries("Stowpad-").empty());
}

TEST_F(TrashTest, AFileThatCannotComeBackGivesCode20NamingTheFolder) {
  const Capture a = m.add("a", "A");
  const Capture b = m.add("b", "B");
  const std::string aPath = library.checkedOwnedURL(a);
  const auto trash = m.trash();
  std::string location;
  try {
    CreateFault fault(3);
    library.moveToSystemTrash({a.id, b.id}, [&](const std::string& folder) {
      location = trash(folder);
      testing::writeText(aPath, "someone else's");  // a's old place is taken now
      return location;
    });
    FAIL() << "expected a failure";
  } catch (const Error& error) {
    EXPECT_TRUE(error.is(ApplicationErrorCode::trashIncomplete));
    // The message has to name the folder's place in the trash, since the staging path no longer
    // exists. More text must follow this prefix.
    const std::string prefix = "Trash could not finish. Recoverable files remain at " + location + ". ";
    EXPECT_TRUE(error.description().starts_with(prefix)) << error.description();
    EXPECT_GT(error.description().size(), prefix.size());
  }
  EXPECT_EQ(readText(location + "/" + a.file), "A");
  // `b` is back although `a` was blocked: here one file that cannot return does not keep the
  // others away.
  EXPECT_EQ(readText(library.checkedOwnedURL(b)), "B");
  EXPECT_EQ(library.items().size(), 2u);
}

TEST_F(TrashTest, DeletePermanentlyRemovesRecordsAndFiles) {
  const Capture a = m.add("a", "A");
  const Capture b = m.add("b", "B");
  EXPECT_EQ(library.deletePermanently({a.id}), 1u);
  EXPECT_EQ(Library(m.root, Library::Opening::existing).items(), std::vector<Capture>{b});
  EXPECT_FALSE(std::filesystem::exists(m.root + "/Originals/" + a.file));
  EXPECT_TRUE(m.rootEntries(".Deleting-").empty());
}

TEST_F(TrashTest, DeleteKeepsTheRecordsRemovedWhenTheFinalRemovalFails) {
  const Capture a = m.add("a", "A");
  const Capture b = m.add("b", "B");
  {
    // The first removal comes after the save, so the failure is reported while the deletion itself
    // stands.
    FaultPlan plan(1, faults::Operation::remove);
    EXPECT_THROW(library.deletePermanently({a.id}), Error);
  }
  EXPECT_EQ(Library(m.root, Library::Opening::existing).items(), std::vector<Capture>{b});
  const auto staging = m.rootEntries(".Deleting-");
  ASSERT_EQ(staging.size(), 1u);
  // The file left its old place before the removal failed and can still be read in the staging
  // folder.
  EXPECT_EQ(readText(m.root + "/" + staging[0] + "/" + a.file), "A");
}

// Fails the save's create and then the first rename after it (the first move back).
struct SaveThenMoveBackFault {
  // A returned errno value makes the step fail with it; 0 lets the step run. Deletion writes no
  // materials.json, so create 1 is the staging folder and create 2 the save.
  static int hook(faults::Operation operation, void* context) {
    auto* self = static_cast<SaveThenMoveBackFault*>(context);
    if (operation == faults::Operation::create && ++self->creates == 2) {
      self->saveFailed = true;
      return EIO;
    }
    // The moves into the staging folder are renames too, but they come before `saveFailed` is set
    // and pass. Only one move back fails, so a second attempt would succeed and show up in the
    // test.
    if (operation == faults::Operation::rename && self->saveFailed && !self->moveBackFailed) {
      self->moveBackFailed = true;
      return EACCES;
    }
    return 0;
  }
  int creates = 0;
  bool saveFailed = false;
  bool moveBackFailed = false;
};

TEST_F(TrashTest, DeleteRollbackStopsAtTheFirstFailedMoveBack) {
  const Capture a = m.add("a", "A");
  const Capture b = m.add("b", "B");
  const Capture c = m.add("c", "C");
  SaveThenMoveBackFault fault;
  // The hook keeps a pointer to the local `fault`, so it must be uninstalled before that object
  // goes.
  faults::install(&SaveThenMoveBackFault::hook, &fault);
  try {
    library.deletePermanently({a.id, b.id});
    faults::uninstall();
    FAIL() << "expected a failure";
  } catch (const Error& error) {
    faults::uninstall();
    // The caller sees the failed move back (EACCES), not the EIO of the save that started the
    // rollback.
    EXPECT_TRUE(error.is(ErrorDomain::posix, EACCES)) << error.description();
  }
  // The records are all kept, in memory and on disk, even though two of their files are still in
  // the staging folder.
  EXPECT_EQ(library.items().size(), 3u);
  EXPECT_EQ(Library(m.root, Library::Opening::existing).items().size(), 3u);
  // Both files stay in the staging folder: the first move back failed and ended the rollback.
  const auto staging = m.rootEntries(".Deleting-");
  ASSERT_EQ(staging.size(), 1u);
  EXPECT_EQ(testing::listNames(m.root + "/" + staging[0]).size(), 2u);
  EXPECT_EQ(readText(library.checkedOwnedURL(c)), "C");
}

}  // namespace
}  // namespace stowpad
