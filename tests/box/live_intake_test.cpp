// The box's ways in on a real display: drops from a real drag source, Ctrl+V
// of clipboards xclip sets, clipboard collection, quick notes and the day's
// rollover on a fixed clock.
#include <gtest/gtest.h>

#include "live_intake_fixture.hpp"
#include "stowpad/snapshot/widget_snapshot.hpp"

namespace stowpad::box {
namespace {

// One drag carries four entries as a URI list and must yield four records in list order. Two
// further drags carry a single text and a single picture, so the box is tried with both lists of
// references and raw content.
TEST_F(LiveBoxIntake, ADropOfFilesAFolderATextALinkAndAPictureBecomesTheirRecords) {
  const std::string a = write("drop/notes.txt", "the first file");
  const std::string b = write("drop/report b.pdf", "%PDF the second");
  write("drop/Photos/one.jpg", "jpeg bytes");
  // The entries are separated by CRLF, and the space in the second name is written as %20, so
  // finding "report b.pdf" later shows that the path was percent-decoded. The / operator binds
  // tighter than +, so each path is joined whole before it is appended.
  const std::string list = "file://" + a + "\r\nfile://" + dir_ / "drop/report%20b.pdf" + "\r\nfile://" +
                           dir_ / "drop/Photos" + "\r\nhttps://example.org/dropped\r\n";
  RunningBox box(display_.name(), library_, dir_.path());
  box.waitFor("rest");
  // The library is not empty at the start, so every later check works on the difference from this
  // list instead of on absolute counts or positions.
  const std::vector<Capture> before = records();
  {
    // The probe lives only inside this block. The drags further down open their own source window
    // at the same screen position, which has to be theirs alone when dragIntoBox presses the
    // button at (1000, 200).
    Child probe({STOWPAD_TRANSFER_PROBE, "source", "900", "100", "text/uri-list", write("list", list)},
                box.environment(), Child::Errors::quiet);
    // The mark is taken before the action that causes the events. Each wait that is given it then
    // looks only at what the box reported from here on, and an earlier event of the same name
    // cannot satisfy it.
    const std::size_t from = box.seen();
    dragIntoBox(box, probe);
    const Json changed = box.waitFor("changed", from);
    ASSERT_EQ(*changed.find("action")->stringValue(), "drop");
    // The items of one drop arrive together.
    const Json arrival = box.waitFor("arrival", from);
    ASSERT_TRUE(arrival.find("ids"));
    EXPECT_EQ(arrival.find("ids")->arrayValue()->size(), 4u);
  }
  // addedSince keeps library order, so the indexes below also check that the records were stored
  // in the order of the dropped list.
  std::vector<Capture> added = addedSince(before);
  ASSERT_EQ(added.size(), 4u);
  EXPECT_EQ(added[0].name, "notes.txt");
  EXPECT_EQ(stored(added[0]), "the first file");
  EXPECT_EQ(added[1].name, "report b.pdf");
  EXPECT_EQ(added[2].name, "Photos");
  // A folder's record owns a directory, not a file, so stored() cannot read it. The check joins
  // the inner name to the record's path and reads the file inside.
  EXPECT_EQ(std::string(fs::readFile(fs::join(Library::readExisting(library_).checkedOwnedURL(added[2]), "one.jpg"),
                                     1 << 20).view()), "jpeg bytes");
  // The one entry that is not a file URI becomes a link whose text is the address itself, without
  // the line ending that followed it in the list.
  EXPECT_EQ(added[3].displayCategory(), CaptureCategory::link);
  EXPECT_EQ(text(added[3]), "https://example.org/dropped");
  for (const Capture& c : added) {
    EXPECT_EQ(c.origin, CaptureOrigin::dragDrop) << c.name;
    EXPECT_EQ(c.source, CaptureSource::manual) << c.name;
  }
  // A text, then a picture, each from its own drag.
  struct Dragged {
    const char* target;
    std::string bytes;
    CaptureCategory category;
  };
  const std::string png = smallPng(30, 20, 0.9);
  for (const Dragged& dragged : {Dragged{"UTF8_STRING", "A dropped note, two words", CaptureCategory::text},
                                 Dragged{"image/png", png, CaptureCategory::image}}) {
    SCOPED_TRACE(dragged.target);
    // The list is read again in each round, so exactly one new record is expected per drag and the
    // earlier drops do not count.
    const std::vector<Capture> earlier = records();
    Child probe({STOWPAD_TRANSFER_PROBE, "source", "900", "100", dragged.target, write("dragged", dragged.bytes)},
                box.environment(), Child::Errors::quiet);
    const std::size_t from = box.seen();
    dragIntoBox(box, probe);
    box.waitFor("changed", from);
    added = addedSince(earlier);
    ASSERT_EQ(added.size(), 1u);
    EXPECT_EQ(added[0].displayCategory(), dragged.category);
    // The bytes are compared exactly, which for the picture means the PNG has to be stored
    // unchanged and not encoded anew.
    EXPECT_EQ(stored(added[0]), dragged.bytes);
    EXPECT_EQ(added[0].origin, CaptureOrigin::dragDrop);
  }
}

TEST_F(LiveBoxIntake, ALargeDropShowsItsProgressAndFallsInTogether) {
  std::string list;
  // Sixty files of 20,000 bytes make 1,200,000 bytes in all, enough work for the box to report
  // progress before the drop is finished.
  for (int n = 0; n < 60; ++n) {
    list += "file://" + write("many/file-" + std::to_string(n) + ".txt", std::string(20000, 'x')) + "\r\n";
  }
  RunningBox box(display_.name(), library_, dir_.path());
  box.waitFor("rest");
  const std::vector<Capture> before = records();
  Child probe({STOWPAD_TRANSFER_PROBE, "source", "900", "100", "text/uri-list", write("list", list)}, box.environment(),
              Child::Errors::quiet);
  const std::size_t from = box.seen();
  dragIntoBox(box, probe);
  // The wait is given a full minute, because the change is reported only for the drop as a whole
  // and sixty files have to be taken in first.
  const Json changed = box.waitFor("changed", from, std::chrono::seconds(60));
  ASSERT_EQ(*changed.find("action")->stringValue(), "drop");
  EXPECT_FALSE(box.events("progress", from).empty()) << "no progress was shown";
  const Json arrival = box.waitFor("arrival", from);
  ASSERT_TRUE(arrival.find("ids"));
  // A single arrival event must name all 60 records. Had the files fallen in one by one or in
  // groups, the first arrival would hold fewer ids.
  EXPECT_EQ(arrival.find("ids")->arrayValue()->size(), 60u);
  EXPECT_EQ(addedSince(before).size(), 60u);
}

TEST_F(LiveBoxIntake, ACardDraggedOutAndBackIsNotTakenAgain) {
  RunningBox box(display_.name(), library_, dir_.path());
  const Json rest = box.waitFor("rest");
  const Json& card = rest.find("cards")->arrayValue()->at(0);
  const std::array<int, 4> frame = box.geometry();
  // The card's position from the rest event is turned into a pixel within the window. The frame's
  // origin is added below because these mouse moves use screen coordinates, unlike the moves
  // elsewhere that pass --window.
  const auto [wx, wy] = box.windowPixel(*card.find("x")->doubleValue(), *card.find("y")->doubleValue());
  const int x = frame[0] + wx;
  const int y = frame[1] + wy;
  const std::vector<Capture> before = records();
  const std::size_t from = box.seen();
  box.xdotool({"mousemove", std::to_string(x), std::to_string(y)});
  box.xdotool({"mousedown", "1"});
  // Out through the right side, then back over the pile, and let go there.
  for (int step = 1; step <= 10; ++step) {
    // The pointer travels in ten small moves with pauses, so that the press is followed by real
    // motion and is taken as a drag. The product is formed before the division, which keeps the
    // integer steps even.
    box.xdotool({"mousemove", std::to_string(x + (frame[2] + 60 - x) * step / 10), std::to_string(y)});
    std::this_thread::sleep_for(30ms);
  }
  // The way back starts only once the box has reported the drag as gone out. Turning round earlier
  // could leave it a plain move within the box and test nothing.
  box.waitFor("drag-out", from);
  for (int step = 1; step <= 10; ++step) {
    // The path ends at half the frame's width. With a width of 400 it starts from 460, reaches 330
    // at step 5 and 200 at step 10.
    box.xdotool({"mousemove", std::to_string(frame[2] + 60 - (frame[2] + 60 - frame[2] / 2) * step / 10),
                 std::to_string(y)});
    std::this_thread::sleep_for(30ms);
  }
  std::this_thread::sleep_for(150ms);
  box.xdotool({"mouseup", "1"});
  box.waitFor("drag-end", from);
  // Nothing is reported when a drop is not taken, so there is no event to wait for. The pause
  // gives a wrongly started intake time to show itself before the two checks.
  std::this_thread::sleep_for(300ms);
  EXPECT_TRUE(box.events("received", from).empty());
  EXPECT_EQ(records().size(), before.size());
}

TEST_F(LiveBoxIntake, ADropOfTheLibraryIsRefusedAndTheRestIsAdded) {
  const std::string a = write("outside.txt", "kept");
  RunningBox box(display_.name(), library_, dir_.path());
  box.waitFor("rest");
  const std::vector<Capture> before = records();
  // The refused entry comes first and the good one second, so the test also shows that a refusal
  // does not end the handling of the list. The good file lies inside the refused directory, so
  // being beneath it is no ground for refusal.
  Child probe({STOWPAD_TRANSFER_PROBE, "source", "900", "100", "text/uri-list",
               write("list", "file://" + dir_.path() + "\r\nfile://" + a + "\r\n")},
              box.environment(), Child::Errors::quiet);
  const std::size_t from = box.seen();
  dragIntoBox(box, probe);
  const Json message = box.waitFor("message", from);
  ASSERT_TRUE(message.find("description"));
  // Only the word "library" is looked for, so the message can be reworded as long as it still
  // names the reason.
  EXPECT_NE(message.find("description")->stringValue()->find("library"), std::string::npos)
      << *message.find("description")->stringValue();
  // What could be added falls in all the same.
  box.waitFor("arrival", from);
  const std::vector<Capture> added = addedSince(before);
  ASSERT_EQ(added.size(), 1u);
  EXPECT_EQ(added[0].name, "outside.txt");
}

TEST_F(LiveBoxIntake, CtrlVAddsTheClipboardsTextLinkPictureAndFiles) {
  const std::string file = write("pasted.txt", "a pasted file");
  const std::string png = smallPng(24, 16, 0.1);
  // What is put on the clipboard and what must be stored are kept apart, because they differ for a
  // file: the clipboard holds its URI, while the record holds the file's own bytes.
  struct Pasted {
    const char* target;
    std::string bytes;
    CaptureCategory category;
    std::string content;
  };
  // The first two cases use the same target and differ only in content, so the category has to
  // come from looking at the text: plain words stay a text, a web address becomes a link.
  const Pasted cases[] = {
      {"UTF8_STRING", "Pasted words here", CaptureCategory::text, "Pasted words here"},
      {"UTF8_STRING", "https://example.org/pasted", CaptureCategory::link, "https://example.org/pasted"},
      {"image/png", png, CaptureCategory::image, png},
      {"text/uri-list", "file://" + file + "\r\n", CaptureCategory::file, "a pasted file"},
  };
  RunningBox box(display_.name(), library_, dir_.path());
  box.waitFor("rest");
  for (const Pasted& pasted : cases) {
    SCOPED_TRACE(pasted.content);
    const std::vector<Capture> before = records();
    // An X11 selection is served by the process that owns it, so the owner has to stay alive until
    // the paste is done. It is held for the whole round and replaced in the next one.
    const std::unique_ptr<Child> owner = setClipboard(box, pasted.target, pasted.bytes);
    const std::size_t from = box.seen();
    pressKeysOverBox(box, "ctrl+v");
    const Json changed = box.waitFor("changed", from);
    ASSERT_TRUE(changed.find("action"));
    EXPECT_EQ(*changed.find("action")->stringValue(), "paste");
    const std::vector<Capture> added = addedSince(before);
    ASSERT_EQ(added.size(), 1u);
    EXPECT_EQ(added[0].displayCategory(), pasted.category);
    EXPECT_EQ(stored(added[0]), pasted.content);
    EXPECT_EQ(added[0].origin, CaptureOrigin::clipboard);
    EXPECT_EQ(added[0].source, CaptureSource::manual);
    // The pasted material falls into the pile.
    const Json arrival = box.waitFor("arrival", from);
    ASSERT_TRUE(arrival.find("ids"));
    EXPECT_EQ(*arrival.find("ids")->arrayValue()->at(0).stringValue(), added[0].id.string());
    // ... and shows in the widget: the snapshot published after its fall holds it.
    box.waitFor("recorded", from);
    const Json published = box.waitFor("published", from);
    ASSERT_TRUE(published.find("replay"));
    // The snapshot is read back from disk after the published event. It also holds other
    // materials, so the check searches for the pasted id and does not rely on its position.
    const std::optional<WidgetSnapshot> snapshot = WidgetSnapshot::read(dir_ / "group/MediumBox");
    ASSERT_TRUE(snapshot);
    EXPECT_TRUE(std::any_of(snapshot->materials.begin(), snapshot->materials.end(),
                            [&](const WidgetMaterial& m) { return m.id == added[0].id; }));
  }
}

TEST_F(LiveBoxIntake, CtrlCCopiesTheCardUnderThePointer) {
  const std::string png = smallPng(90, 60, 0.7);
  // The picture is added before the box starts, so the first rest event already lists its card. It
  // follows the harness's own note in the library, which is why items()[1] is the picture below.
  ASSERT_EQ(ctl({"add-file", write("picture.png", png), "--kind", "image"}).status, 0);
  RunningBox box(display_.name(), library_, dir_.path());
  const Json rest = box.waitFor("rest");
  const Library library = Library::readExisting(library_);
  for (const Json& card : *rest.find("cards")->arrayValue()) {
    const std::string id = *card.find("id")->stringValue();
    const bool picture = id == library.items()[1].id.string();
    SCOPED_TRACE(picture ? "picture" : "note");
    const std::size_t from = box.seen();
    const auto [x, y] = box.windowPixel(*card.find("x")->doubleValue(), *card.find("y")->doubleValue());
    box.xdotool({"mousemove", "--window", box.windowId(), std::to_string(x), std::to_string(y)});
    box.xdotool({"key", "ctrl+c"});
    // The clipboard is read only after the box has confirmed the copy. Otherwise the probe could
    // still see the content of the previous round.
    const Json copied = box.waitFor("copied", from);
    EXPECT_EQ(*copied.find("id")->stringValue(), id);
    if (!picture) {
      const widget::testing::Ran pasted =
          runProgram({STOWPAD_TRANSFER_PROBE, "paste", "UTF8_STRING"}, box.environment());
      // The probe prints the target's name on a line, then the content and a closing newline, so
      // the whole output can be compared.
      EXPECT_EQ(pasted.out, "UTF8_STRING\nFirst note\n");
      continue;
    }
    // A picture is on the clipboard as itself and as its file.
    const widget::testing::Ran image = runProgram({STOWPAD_TRANSFER_PROBE, "paste", "image/png"}, box.environment());
    EXPECT_EQ(image.out, "image/png\n" + png + "\n");
    const widget::testing::Ran files =
        runProgram({STOWPAD_TRANSFER_PROBE, "paste", "x-special/gnome-copied-files"}, box.environment());
    // In this file manager format the first line of the content names the operation, here a copy,
    // and the file's URI follows. The path is the one the library itself keeps the picture under.
    EXPECT_EQ(files.out, "x-special/gnome-copied-files\ncopy\nfile://" + library.checkedOwnedURL(library.items()[1]) +
                             "\n");
  }
}

TEST_F(LiveBoxIntake, ClipboardCollectionKeepsNewContentOnlyWhileOn) {
  RunningBox box(display_.name(), library_, dir_.path());
  box.waitFor("rest");
  const std::vector<Capture> before = records();
  // Off by default: a new clipboard adds nothing.
  std::unique_ptr<Child> owner = setClipboard(box, "UTF8_STRING", "copied while off");
  std::this_thread::sleep_for(500ms);
  // No starting mark is given here, so an event from any time since the start counts. Each one
  // found is a failure printed with its content.
  for (const Json& seen : box.events("clipboard")) {
    ADD_FAILURE() << "collected while off: " << writeJson(seen, JsonKeyOrder::sorted);
  }
  boxMenu(box, "b");
  box.waitFor("clipboard-collection");
  // What is on the clipboard already is not new.
  box.waitFor("clipboard-primed");
  // The mark is set after the priming is reported, so the content that was already on the
  // clipboard cannot be mistaken for the new one.
  std::size_t from = box.seen();
  owner = setClipboard(box, "UTF8_STRING", "collected words");
  box.waitFor("changed", from);
  std::vector<Capture> added = addedSince(before);
  ASSERT_EQ(added.size(), 1u);
  EXPECT_EQ(text(added[0]), "collected words");
  EXPECT_EQ(added[0].origin, CaptureOrigin::clipboard);
  EXPECT_EQ(added[0].source, CaptureSource::automatic);

  // The same words from a new owner, a secret and the box's own copy: none is kept.
  // The first verdict from `since` on about content (a clipboard left without
  // an owner for a moment reads as empty).
  const auto verdict = [&](std::size_t since) {
    // Each wait stores the position of the event it found in `at`. An "empty" verdict moves the
    // search to the position after it, for example from 7 to 8, since searching again from the
    // same place would find the same event. An event without a verdict gives "none", so the
    // comparison fails with a readable value.
    for (;;) {
      std::size_t at = 0;
      const Json seen = box.waitFor("clipboard", since, std::chrono::seconds(20), &at);
      if (!seen.find("verdict")) return std::string("none");
      if (*seen.find("verdict")->stringValue() != "empty") return *seen.find("verdict")->stringValue();
      since = at + 1;
    }
  };
  from = box.seen();
  // The new owner is started and polled inside setClipboard, and the old one is destroyed only by
  // the assignment afterwards. The text is the same but the owner is not, so the repeat has to be
  // recognised by content.
  owner = setClipboard(box, "UTF8_STRING", "collected words");
  EXPECT_EQ(verdict(from), "repeated");
  // A picture copied in another application is collected as an image file.
  const std::string png = smallPng(20, 10, 0.8);
  from = box.seen();
  owner = setClipboard(box, "image/png", png);
  box.waitFor("changed", from);
  added = addedSince(before);
  ASSERT_EQ(added.size(), 2u);
  EXPECT_EQ(added[1].displayCategory(), CaptureCategory::image);
  EXPECT_EQ(added[1].source, CaptureSource::automatic);
  EXPECT_EQ(stored(added[1]), png);
  // ... and the same picture again is a repeat.
  from = box.seen();
  owner = setClipboard(box, "image/png", png);
  EXPECT_EQ(verdict(from), "repeated");
  from = box.seen();
  // The probe offers two targets at once, the text and a password manager's hint beside it. The
  // text alone would be collected like any other, so the verdict must come from the hint.
  owner = std::make_unique<Child>(std::vector<std::string>{STOWPAD_TRANSFER_PROBE, "own", "UTF8_STRING",
                                                           write("password", "hunter2"), "x-kde-passwordManagerHint",
                                                           write("hint", "secret")},
                                  box.environment(), Child::Errors::quiet);
  EXPECT_EQ(verdict(from), "secret");
  from = box.seen();
  const Json rest = box.waitFor("rest");
  const Json& card = rest.find("cards")->arrayValue()->at(0);
  const auto [x, y] = box.windowPixel(*card.find("x")->doubleValue(), *card.find("y")->doubleValue());
  box.xdotool({"mousemove", "--window", box.windowId(), std::to_string(x), std::to_string(y)});
  box.xdotool({"key", "ctrl+c"});
  EXPECT_EQ(verdict(from), "own-copy");
  // Still only the first text and the picture: the repeats, the secret and the box's own copy have
  // left no record.
  EXPECT_EQ(addedSince(before).size(), 2u);

  // A burst of changes: at most one material per 300 ms, and the last content is kept.
  from = box.seen();
  owner = setClipboard(box, "UTF8_STRING", "burst one");
  owner = setClipboard(box, "UTF8_STRING", "burst two");
  owner = setClipboard(box, "UTF8_STRING", "burst three");
  // How many records a burst yields is not fixed, so no count of events can be waited for. The
  // library is polled instead, up to 100 times with 50 ms between, until its newest record is the
  // last text.
  for (int n = 0; n < 100; ++n) {
    const std::vector<Capture> now = addedSince(before);
    if (!now.empty() && text(now.back()) == "burst three") break;
    std::this_thread::sleep_for(50ms);
  }
  added = addedSince(before);
  // Two records were there before the burst and the last text must be the third. The first two
  // texts of the burst may or may not be kept, hence "at least".
  ASSERT_GE(added.size(), 3u);
  EXPECT_EQ(text(added.back()), "burst three");
  std::vector<double> collected;
  for (const Json& seen : box.events("clipboard", from)) {
    if (*seen.find("verdict")->stringValue() == "collect") collected.push_back(*seen.find("time")->doubleValue());
  }
  // The times are in seconds, and a millisecond is allowed for rounding: 10.000 and 10.300 pass,
  // 10.000 and 10.200 do not. With fewer than two collected events there is no gap to check and
  // the loop does not run.
  for (std::size_t i = 1; i < collected.size(); ++i) EXPECT_GE(collected[i] - collected[i - 1], 0.3 - 1e-3);

  // Switched off again: nothing more is read.
  boxMenu(box, "b");
  from = box.seen();
  owner = setClipboard(box, "UTF8_STRING", "after switching off");
  std::this_thread::sleep_for(500ms);
  EXPECT_TRUE(box.events("clipboard", from).empty());
  // The choice must also reach the preferences file, not only the running box. The text is matched
  // without a space after the colon, so the check depends on the compact way the JSON is written.
  const std::string preferences(fs::readFile(dir_ / "config/stowpad/box.json", 1 << 16).view());
  EXPECT_NE(preferences.find("\"clipboardCollection\":false"), std::string::npos) << preferences;
}

TEST_F(LiveBoxIntake, QuickNotesComeFromADoubleClickAndFromTheNoteAction) {
  RunningBox box(display_.name(), library_, dir_.path());
  box.waitFor("rest");
  std::vector<Capture> before = records();
  // A double click on empty space opens the editor; Ctrl+Enter adds what was typed.
  const auto [x, y] = box.windowPixel(300, 380);
  box.xdotool({"mousemove", "--window", box.windowId(), std::to_string(x), std::to_string(y)});
  std::size_t from = box.seen();
  box.xdotool({"click", "--repeat", "2", "--delay", "60", "1"});
  // Typing has to wait for the editor, as keys sent before it is open would not end up in the
  // note.
  box.waitFor("note-field", from);
  box.xdotool({"type", "--delay", "20", "Call the printer people"});
  box.xdotool({"key", "ctrl+Return"});
  const Json changed = box.waitFor("changed", from);
  EXPECT_EQ(*changed.find("action")->stringValue(), "note");
  std::vector<Capture> added = addedSince(before);
  ASSERT_EQ(added.size(), 1u);
  EXPECT_EQ(text(added[0]), "Call the printer people");
  EXPECT_EQ(added[0].origin, CaptureOrigin::quickNote);
  EXPECT_EQ(added[0].source, CaptureSource::manual);
  // An empty note adds nothing.
  before = records();
  from = box.seen();
  boxMenu(box, "n");
  box.waitFor("note-field", from);
  box.xdotool({"key", "ctrl+Return"});
  // The box reports an empty note with an event of its own. Waiting for it proves that Ctrl+Enter
  // was handled, so that finding no new record means something.
  box.waitFor("note-empty", from);
  EXPECT_TRUE(addedSince(before).empty());
}

TEST_F(LiveBoxIntake, TheNoteOptionOpensTheEditorAtStart) {
  RunningBox box(display_.name(), library_, dir_.path(), {"--note"});
  // The editor must open without any click or key, so this is the first event waited for. The test
  // does not wait for the pile to rest.
  const Json field = box.waitFor("note-field");
  ASSERT_TRUE(field.find("id"));
  box.xdotool({"type", "--delay", "20", "From the shortcut"});
  box.xdotool({"key", "ctrl+Return"});
  box.waitFor("changed");
  const std::vector<Capture> all = records();
  EXPECT_EQ(text(all.back()), "From the shortcut");
}

TEST_F(LiveBoxIntake, TheFirstChangeAfterMidnightRollsTheDayOver) {
  // Yesterday's materials, from another writer on a fixed clock.
  for (const char* note : {"Monday one", "Monday two"}) {
    // Both notes are dated to the afternoon of 7 January 2030 in UTC. Leak detection is switched
    // off for the tool because a leak report would change the exit status that is compared with 0.
    ASSERT_EQ(runProgram({STOWPAD_CTL, "--library", library_, "--tz", "UTC", "--now", "2030-01-07T15:00:00Z",
                          "add-text", note},
                         {{"ASAN_OPTIONS", "detect_leaks=0"}})
                  .status,
              0);
  }
  // The box's clock stands five seconds after the next midnight. Its time zone is UTC like the
  // writer's, since another zone could put both times on the same day and nothing would roll over.
  RunningBox box(display_.name(), library_, dir_.path(), {"--now", "2030-01-08T00:00:05Z"}, {{"TZ", "UTC"}});
  const Json rest = box.waitFor("rest");
  // The three cards are the harness's own note and the two Monday notes. Starting on a new day
  // does not archive them by itself.
  EXPECT_EQ(rest.find("cards")->arrayValue()->size(), 3u) << "nothing rolls over before a change";
  const std::unique_ptr<Child> owner = setClipboard(box, "UTF8_STRING", "Tuesday's first");
  const std::size_t from = box.seen();
  pressKeysOverBox(box, "ctrl+v");
  box.waitFor("changed", from);
  const Library library = Library::readExisting(library_);
  const std::vector<CaptureCollection> collections = library.collections();
  ASSERT_EQ(collections.size(), 2u) << "one daily collection for each earlier day";
  for (const Capture& c : library.items()) {
    // The check works in both directions: each earlier record must be archived, and the one just
    // pasted must not be.
    EXPECT_EQ(c.archived, text(c) != "Tuesday's first") << text(c);
    if (c.archived) {
      EXPECT_EQ(c.collectionKind, "daily");
    }
  }
  EXPECT_EQ(library.items().back().date, *Timestamp::parseIso8601("2030-01-08T00:00:05Z"));
  // The pile keeps only today's.
  std::size_t at = from;
  Json settled;
  // The first rest after the paste may still show the old cards. Up to five are looked at, each
  // search starting one past the event found before, until one lists a single card.
  for (int n = 0; n < 5; ++n) {
    settled = box.waitFor("rest", at, std::chrono::seconds(20), &at);
    ++at;
    if (settled.find("cards") && settled.find("cards")->arrayValue()->size() == 1) break;
  }
  // If no such rest came, `settled` holds the last one seen, and the checks after the loop fail
  // with its actual number of cards.
  ASSERT_TRUE(settled.find("cards"));
  EXPECT_EQ(settled.find("cards")->arrayValue()->size(), 1u);
}

}  // namespace
}  // namespace stowpad::box
