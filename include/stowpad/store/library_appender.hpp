// LibraryAppender: adds materials to a library of the flat layout without holding
// its records in memory, for a process that adds a few and ends (stowpadctl add-text
// and add-file). Opening checks library.json as an opening of Library does: every record
// decoded and checked, ids unique, every stored path made of safe names, with the
// same errors in the same order. Only the disk is not examined for the other records'
// stored files, which an append never reaches (any later operation that does reaches
// them through checkedOwnedURL): at 10k records that examination lists "Originals",
// about 4 ms, more than writing library.json durably.
// A save writes library.json as the bytes read, the new records after the last one,
// replaced atomically and durably as Library saves it; nothing is encoded again.
// Not synchronised: use from one thread, holding the writer lock (LibraryLock) for
// the object's whole life, as for a read-change-save of Library.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "stowpad/model/capture.hpp"
#include "stowpad/platform/timestamp.hpp"

namespace stowpad {

class LibraryAppender {
 public:
  // Reads and checks the library at `root`; a missing library.json is an empty
  // library (the root and its "Originals" folder are created, as Library::Opening::create
  // does). Nothing when the library keeps the named-box layout, whose saves move files:
  // open it as a Library then. Throws what that opening throws for library.json and
  // its records.
  static std::optional<LibraryAppender> open(const std::string& root);

  LibraryAppender(LibraryAppender&&) noexcept;
  LibraryAppender& operator=(LibraryAppender&&) noexcept;
  ~LibraryAppender();

  const std::string& root() const noexcept { return root_; }
  // The number of records library.json holds now.
  std::size_t size() const noexcept;

  // As Library::addText: the note stored as UUID.txt (its name the first 48
  // characters of the text, `date` now when not given) and its record appended to
  // library.json. On any failure library.json and this object are as they were and
  // the note's file is removed; an occupied destination fails with file error 516
  // and is left alone.
  Capture addText(std::string_view text, std::optional<Uuid> recordID, std::optional<double> offset,
                  CaptureSource source, std::optional<CaptureOrigin> origin,
                  std::optional<Timestamp> date = std::nullopt);

  // As Library::addFile: a copy of a file or a whole folder (a link given as `path` is
  // followed; links below it are copied as links), made in a staging folder beside its
  // destination, flushed, moved to its name without replacing anything, and recorded.
  // A folder that holds the library or lies inside it is refused before anything is
  // copied (ApplicationErrorCode::sourceOverlapsLibrary); a copy stopped by an
  // interruption request fails with EINTR. On any failure library.json and this
  // object are as they were and nothing of the copy is left.
  Capture addFile(const std::string& path, std::string_view kind, std::optional<Uuid> recordID,
                  std::optional<double> offset, Timestamp date, CaptureSource source,
                  std::optional<CaptureCategory> category, std::optional<CaptureOrigin> origin);

  struct State;  // defined by the store

 private:
  explicit LibraryAppender(std::string root);
  // Writes the material of `capture` with `write` (given its destination, free before
  // the call; it returns what must be durable before library.json names it) and
  // appends the record. On failure what `write` made is removed.
  using Writer = std::function<std::vector<std::string>(const std::string& destination)>;
  Capture insert(Capture capture, const Writer& write);
  // Writes library.json with `capture` after the other records, making `durableFirst`
  // durable with it; the state takes the record in once it is saved.
  void save(const Capture& capture, std::span<const std::string> durableFirst);

  std::string root_;
  std::unique_ptr<State> state_;
};

}  // namespace stowpad
