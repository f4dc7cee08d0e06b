// LibraryIndex: one validating pass over library.json that keeps a summary per record.
#include "stowpad/store/library_index.hpp"

#include <optional>

#include "core/model/capture_coding.hpp"
#include "core/model/capture_decoder.hpp"
#include "core/store/library_reading.hpp"
#include "core/store/owned_path_checker.hpp"
#include "stowpad/platform/file_system.hpp"
#include "stowpad/platform/json_reader.hpp"
#include "stowpad/platform/safe_path.hpp"
#include "stowpad/store/library.hpp"
#include "stowpad/store/library_path.hpp"

namespace stowpad {

namespace {

// A text of a record: a range of the file when it has no escapes, else of the side
// buffer that holds its decoded form.
struct TextRef {
  std::uint32_t offset = 0;
  std::uint32_t length = 0;
  bool decoded = false;
};

struct Summary {
  std::uint32_t begin = 0;  // the record's JSON object in the file
  std::uint32_t end = 0;
  TextRef file;
  bool fileIsSafe = false;  // checked while decoding, when its bytes were at hand
  std::optional<TextRef> storagePath;
  TextRef name;
  std::optional<TextRef> text;
};

}  // namespace

struct LibraryIndex::Data {
  fs::MappedFile file;
  std::string decoded;  // texts with escapes, decoded
  std::vector<Summary> summaries;

  std::string_view view(const TextRef& ref) const {
    const std::string_view from = ref.decoded ? std::string_view(decoded) : file.view();
    return from.substr(ref.offset, ref.length);
  }
};

namespace {

// Keeps what the queries need of a record while the decoder checks all of it.
class SummarySink {
 public:
  SummarySink(LibraryIndex::Data& data, LibraryIndex::Entry& entry, Summary& summary, LibraryIndex::Texts texts)
      : data_(data), entry_(entry), summary_(summary), keepTexts_(texts == LibraryIndex::Texts::keep) {}

  void id(const Uuid& v) { entry_.id = v; }
  void name(std::string_view v) {
    if (keepTexts_) summary_.name = ref(v);
  }
  void kind(std::string_view) {}
  void date(double v) { entry_.date = v; }
  void file(std::string_view v) {
    summary_.file = ref(v);
    summary_.fileIsSafe = safe_path::isComponent(v);
  }
  void storagePath(std::optional<std::string_view> v) { summary_.storagePath = v ? std::optional(ref(*v)) : std::nullopt; }
  void collectionKind(std::optional<std::string_view>) {}
  void returnedToHomeAt(std::optional<double>) {}
  void text(std::optional<std::string_view> v) {
    if (keepTexts_) summary_.text = v ? std::optional(ref(*v)) : std::nullopt;
  }
  void batch(std::optional<Uuid>) {}
  void collectionDate(std::optional<double>) {}
  void collectionName(std::optional<std::string_view>) {}
  void collectionFavorite(std::optional<bool>) {}
  void collectionNumber(std::optional<std::int64_t>) {}
  void archived(bool) {}
  void recordID(std::optional<Uuid>) {}
  void offset(std::optional<double>) {}
  void trashed(bool v) { entry_.trashed = v; }
  void source(std::optional<CaptureSource>) {}
  void favorite(std::optional<bool>) {}
  void category(std::optional<CaptureCategory>) {}
  void origin(std::optional<CaptureOrigin>) {}

 private:
  // A view into the file stays one; a decoded text is copied aside.
  TextRef ref(std::string_view v) {
    const std::string_view file = data_.file.view();
    const std::less<const char*> before;
    if (!v.empty() && !before(v.data(), file.data()) && !before(file.data() + file.size(), v.data() + v.size())) {
      return {static_cast<std::uint32_t>(v.data() - file.data()), static_cast<std::uint32_t>(v.size()), false};
    }
    const auto offset = static_cast<std::uint32_t>(data_.decoded.size());
    data_.decoded.append(v);
    return {offset, static_cast<std::uint32_t>(v.size()), true};
  }

  LibraryIndex::Data& data_;
  LibraryIndex::Entry& entry_;
  Summary& summary_;
  bool keepTexts_;
};

}  // namespace

LibraryIndex::LibraryIndex() : data_(std::make_unique<Data>()) {}
LibraryIndex::LibraryIndex(LibraryIndex&&) noexcept = default;
LibraryIndex& LibraryIndex::operator=(LibraryIndex&&) noexcept = default;
LibraryIndex::~LibraryIndex() = default;

LibraryIndex LibraryIndex::readExisting(const std::string& root, Texts texts) {
  // The steps of Library's opening, in its order (see library_reading.hpp).
  LibraryIndex index;
  index.root_ = fs::absolutePath(root);
  library_reading::hasBoxLayoutMarker(index.root_);
  const std::string path = LibraryPath::child(Library::kLibraryFileName, index.root_);
  Data& data = *index.data_;
  data.file = library_reading::mapLibraryFile(path);
  OwnedPathChecker checker(fs::resolveLinks(index.root_));
  if (data.file.size() > library_reading::kPrefetchListingAbove) checker.prefetchListing(Library::kOriginalsFolderName);

  // One pass checks every record as the full decoding does and keeps its summary.
  try {
    JsonReader reader(data.file.view());
    if (reader.peek() != JsonReader::Kind::array) reader.fail("expected an array of captures");
    // A generous guess of the count (untouched capacity costs no memory), on large
    // pages: far fewer page faults, which cost about 13 us each on our machines.
    const std::size_t guess = data.file.size() / 160 + 1;
    index.entries_.reserve(guess);
    data.summaries.reserve(guess);
    fs::adviseLargePages(index.entries_.data(), guess * sizeof(Entry));
    fs::adviseLargePages(data.summaries.data(), guess * sizeof(Summary));
    CaptureDecoder<SummarySink> decoder(reader);
    reader.beginArray();
    while (reader.nextElement()) {
      reader.peek();  // past the white space before the object (or failing as reading it would)
      Entry& entry = index.entries_.emplace_back();
      Summary& summary = data.summaries.emplace_back();
      summary.begin = static_cast<std::uint32_t>(reader.offset());
      SummarySink sink(data, entry, summary, texts);
      decoder.read(sink);
      summary.end = static_cast<std::uint32_t>(reader.offset());
    }
    reader.finish();
  } catch (const Error& error) {
    // Zeros where the file was cut short fail the decoding: that is what to report.
    if (data.file.lostPages()) throw data.file.changedWhileRead();
    throw library_reading::decodingError(error, path);
  }

  std::vector<std::pair<std::uint64_t, std::uint64_t>> ids;
  ids.reserve(index.entries_.size());
  fs::adviseLargePages(ids.data(), ids.capacity() * sizeof(ids[0]));
  for (const Entry& entry : index.entries_) ids.push_back(library_reading::idKey(entry.id));
  library_reading::requireUniqueIds(ids, path);
  ids = {};
  for (const Summary& summary : data.summaries) {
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
  const Summary& summary = data_->summaries[position];
  out.append(data_->view(summary.name));
  if (summary.text) out.append(data_->view(*summary.text));
}

Capture LibraryIndex::capture(std::size_t position) const {
  const Summary& summary = data_->summaries[position];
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
