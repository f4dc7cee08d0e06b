// LibraryIndex: one validating pass over library.json that keeps a summary per record.
#include "stowpad/store/library_index.hpp"

#include <sys/stat.h>

#include <optional>

#include "core/model/capture_coding.hpp"
#include "core/store/reading/index_reading.hpp"
#include "core/store/reading/library_reading.hpp"
#include "core/store/reading/owned_path_checker.hpp"
#include "stowpad/platform/file_system.hpp"
#include "stowpad/store/library.hpp"
#include "stowpad/store/library_path.hpp"

namespace stowpad {

using index_reading::Summary;

struct LibraryIndex::Data {
  fs::MappedFile file;
  index_reading::Records records;

  std::string_view view(const index_reading::TextRef& ref) const { return records.view(file.view(), ref); }
};

LibraryIndex::LibraryIndex() : data_(std::make_unique<Data>()) {}
LibraryIndex::LibraryIndex(LibraryIndex&&) noexcept = default;
LibraryIndex& LibraryIndex::operator=(LibraryIndex&&) noexcept = default;
LibraryIndex::~LibraryIndex() = default;

LibraryIndex LibraryIndex::readExisting(const std::string& root, Texts texts) {
  // The steps of Library's opening, in its order (see library_reading.hpp).
  LibraryIndex index;
  index.root_ = fs::absolutePath(root);
  library_reading::hasBoxLayoutMarker(index.root_);
  const std::string path = LibraryPath::child(library_layout::kLibraryFileName, index.root_);
  Data& data = *index.data_;
  // One pass checks every record as the full decoding does and keeps its summary,
  // while a large library's "Originals" is listed. The listing (4 ms at 10k files, the
  // longest step) starts before the file is mapped, sized by the entry's facts: should
  // the file change meanwhile, only the choice of a helper thread could differ.
  OwnedPathChecker checker(fs::resolveLinks(index.root_));
  struct stat facts {};
  if (fs::entryFactsErrno(path, facts) == 0 && S_ISREG(facts.st_mode)) {
    checker.prefetchListing(library_layout::kOriginalsFolderName, static_cast<std::size_t>(facts.st_size));
  }
  data.file = library_reading::mapLibraryFile(path);
  index_reading::RecordReading reading(data.file.view(), texts);
  try {
    data.records = reading.readInOrder();
  } catch (const Error& error) {
    // Zeros where the file was cut short fail the decoding: that is what to report.
    if (data.file.lostPages()) throw data.file.changedWhileRead();
    throw library_reading::decodingError(error, path);
  }
  index.entries_ = std::move(data.records.entries);

  library_reading::requireUniqueIds(index.entries_.size(), [&](std::size_t i) -> const Uuid& { return index.entries_[i].id; },
                                    path);
  for (const Summary& summary : data.records.summaries) {
    library_reading::checkStoredPath(checker, data.view(summary.file), summary.fileIsSafe,
                                     summary.storagePath ? std::optional(data.view(*summary.storagePath)) : std::nullopt);
  }
  index.requireIntact();
  return index;
}

void LibraryIndex::requireIntact() const {
  if (data_->file.lostPages()) throw data_->file.changedWhileRead();
}

void LibraryIndex::appendSearchText(std::size_t position, std::string& out) const {
  const Summary& summary = data_->records.summaries[position];
  out.append(data_->view(summary.name));
  if (summary.text) out.append(data_->view(*summary.text));
}

Capture LibraryIndex::capture(std::size_t position) const {
  const Summary& summary = data_->records.summaries[position];
  try {
    Capture capture = decodeCapture(data_->file.view().substr(summary.begin, summary.end - summary.begin));
    requireIntact();
    return capture;
  } catch (const Error&) {
    requireIntact();
    throw;
  }
}

}  // namespace stowpad
