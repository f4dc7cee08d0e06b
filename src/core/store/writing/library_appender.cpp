// LibraryAppender: one validating pass over library.json, then saves that write the
// bytes read with the new records after them.
#include "stowpad/store/library_appender.hpp"

#include <algorithm>
#include <new>
#include <vector>

#include <fmt/format.h>

#include "core/store/library_internals.hpp"
#include "core/store/reading/index_reading.hpp"
#include "core/store/reading/library_reading.hpp"
#include "stowpad/platform/error.hpp"
#include "stowpad/platform/file_system.hpp"
#include "stowpad/platform/safe_path.hpp"
#include "stowpad/store/library.hpp"
#include "stowpad/store/library_index.hpp"
#include "stowpad/store/library_layout.hpp"
#include "stowpad/store/library_path.hpp"

namespace stowpad {

struct LibraryAppender::State {
  fs::FileBuffer file;
  // library.json up to the end of its last record, or "[" when it holds none.
  std::string_view head = "[";
  std::size_t records = 0;
  // The records saved since, each after a comma (but the first of an empty array).
  std::string appended;
  std::vector<Uuid> ids;  // of every record, for a fresh id that is truly new
};

namespace {

// Every record of `file` (library.json at `path`) decoded and checked as an opening
// checks it, in its order; the stored paths by their names only.
void checkRecords(LibraryAppender::State& state, const std::string& path) {
  const std::string_view bytes = state.file.view();
  index_reading::RecordReading reading(bytes, LibraryIndex::Texts::skip);
  index_reading::Records records;
  try {
    records = reading.readInOrder();
  } catch (const Error& error) {
    throw library_reading::decodingError(error, path);
  }
  library_reading::requireUniqueIds(
      records.entries.size(), [&](std::size_t i) -> const Uuid& { return records.entries[i].id; }, path);
  for (const index_reading::Summary& summary : records.summaries) {
    const std::string_view file = records.view(bytes, summary.file);
    if (!summary.fileIsSafe) throw Error::file(FileErrorKind::writeInvalidFileName, file);
    if (summary.storagePath) {
      library_reading::checkStoredPathNames(file, records.view(bytes, *summary.storagePath));
    }
  }
  state.records = records.entries.size();
  if (state.records != 0) state.head = bytes.substr(0, records.summaries.back().end);
  state.ids.reserve(state.records + 1);
  for (const LibraryIndex::Entry& entry : records.entries) state.ids.push_back(entry.id);
}

}  // namespace

LibraryAppender::LibraryAppender(std::string root) : root_(std::move(root)), state_(std::make_unique<State>()) {}
LibraryAppender::LibraryAppender(LibraryAppender&&) noexcept = default;
LibraryAppender& LibraryAppender::operator=(LibraryAppender&&) noexcept = default;
LibraryAppender::~LibraryAppender() = default;

std::size_t LibraryAppender::size() const noexcept { return state_->records; }

std::optional<LibraryAppender> LibraryAppender::open(const std::string& root) {
  // The steps of Library's opening, in its order.
  LibraryAppender appender(fs::absolutePath(root));
  if (library_reading::hasBoxLayoutMarker(appender.root_)) return std::nullopt;
  const std::string path = LibraryPath::child(library_layout::kLibraryFileName, appender.root_);
  State& state = *appender.state_;
  std::size_t fileBytes = 0;
  try {
    if (fs::entryFacts(path)) {
      state.file = library_reading::readLibraryFile(path);
      fileBytes = state.file.size();
      checkRecords(state, path);
    }
  } catch (const std::bad_alloc&) {
    throw Error(ErrorDomain::posix, ENOMEM,
                fmt::format("Not enough memory to read library.json ({} bytes).", fileBytes));
  }
  fs::createDirectories(LibraryPath::child(library_layout::kOriginalsFolderName, appender.root_));
  return appender;
}

void LibraryAppender::save(const Capture& capture, std::span<const std::string> durableFirst) {
  State& state = *state_;
  // Everything the state takes in is made before the write, so that nothing can fail
  // once library.json names the new record.
  const std::string record = encodeCapture(capture);
  std::string appended;
  appended.reserve(state.appended.size() + 1 + record.size());
  appended.append(state.appended).append(state.records == 0 ? "" : ",").append(record);
  state.ids.reserve(state.ids.size() + 1);
  const std::string_view pieces[] = {state.head, appended, "]"};
  fs::writeFileAtomically(LibraryPath::child(library_layout::kLibraryFileName, root_), pieces, durableFirst);
  state.appended.swap(appended);
  state.ids.push_back(capture.id);  // within the capacity reserved: no allocation
  ++state.records;
}

Capture LibraryAppender::insert(Capture capture, const Writer& write) {
  // Random ids do not meet in practice; a library that already held this one would
  // no longer open.
  while (std::find(state_->ids.begin(), state_->ids.end(), capture.id) != state_->ids.end()) {
    capture.id = Uuid::random();
  }
  if (!safe_path::isComponent(capture.file)) throw Error::file(FileErrorKind::writeInvalidFileName, capture.file);
  const std::string destination = LibraryPath::child(Library::relativePath(capture), root_);
  if (fs::entryFacts(destination)) throw Error::file(FileErrorKind::writeFileExists, destination);
  // A writer that fails leaves nothing; one that finds the name taken leaves what is there.
  const std::vector<std::string> durableFirst = write(destination);
  try {
    save(capture, durableFirst);
  } catch (...) {
    // The name was free before the write and the write made it: remove exactly that.
    try {
      if (fs::entryFacts(destination)) fs::removeItem(destination);
    } catch (...) {}
    throw;
  }
  return capture;
}

Capture LibraryAppender::addText(std::string_view text, std::optional<Uuid> recordID, std::optional<double> offset,
                                 CaptureSource source, std::optional<CaptureOrigin> origin,
                                 std::optional<Timestamp> date) {
  // As Library::addText: the note reaches the disk with library.json, in one flush.
  return insert(library_names::noteCapture(text, recordID, offset, source, origin, date),
                [&](const std::string& destination) {
                  fs::writeFileExclusive(destination, text, fs::Durability::deferred);
                  return std::vector<std::string>{destination, std::string(fs::parentPath(destination))};
                });
}

Capture LibraryAppender::addFile(const std::string& path, std::string_view kind, std::optional<Uuid> recordID,
                                 std::optional<double> offset, Timestamp date, CaptureSource source,
                                 std::optional<CaptureCategory> category, std::optional<CaptureOrigin> origin) {
  library_ingest::requireOutsideLibrary(path, root_);
  const Capture capture = library_names::fileCapture(path, kind, recordID, offset, date, source, category, origin);
  return insert(capture, [&](const std::string& destination) {
    library_ingest::copyInto(path, capture.file, destination);
    // The copy is flushed; its new name reaches the disk with library.json.
    return std::vector<std::string>{std::string(fs::parentPath(destination))};
  });
}

}  // namespace stowpad
