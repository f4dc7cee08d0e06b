// EncodedRecords: the JSON bytes of every record of library.json as last written (or
// read), kept so that a save writes the bytes of unchanged records as they are and
// encodes only the records that changed. Kept bytes stand for a record only when the
// writer would spell that record exactly so now (encodesAs, checked field by field
// without writing), so a save writes byte for byte what encoding every record would.
// At 100k records this turns a 35 MB encode into a check that touches no new memory.
// Memory: the bytes of the last file (plus what later saves added, until compacted),
// and kept for the next save one output buffer and a list of 16 bytes a record.
// Not synchronised; one per Library.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "stowpad/model/capture.hpp"
#include "stowpad/platform/file_system.hpp"

namespace stowpad {

class InPlaceMatching;

class EncodedRecords {
 public:
  EncodedRecords();
  ~EncodedRecords();
  EncodedRecords(const EncodedRecords&) = delete;
  EncodedRecords& operator=(const EncodedRecords&) = delete;

  // Starts a save of `captures`, which must stay unchanged until commit() or
  // abandon(): nextPart() then gives their JSON array as pieces to write back to
  // back, a part at a time (so that the start of the file is on its way to the disk
  // while the rest is matched), and no pieces once the array is whole. A part is
  // valid until the next call of any member. nextPart() throws Error (json) when a
  // record cannot be encoded; abandon() then leaves everything as before begin().
  void begin(const std::vector<Capture>& captures);
  std::span<const std::string_view> nextPart();
  // The array begun last was saved: its records' bytes are kept for the next save.
  // Never fails (running out of memory only forgets kept bytes).
  void commit() noexcept;
  // The save begun last failed or was given up.
  void abandon() noexcept;

  // Keeps the bytes of a file just read: `ends` holds, in order, the offset just past
  // each element of its top-level array. The file must be a valid JSON array.
  void adoptRead(fs::FileBuffer file, const std::vector<std::size_t>& ends);
  // Forgets every kept byte; the next save expects a file of about `lastFileSize`.
  void clear(std::size_t lastFileSize = 0) noexcept;

  // The size of the file the kept bytes came from (0 when none), for sizing buffers.
  std::size_t lastFileSize() const noexcept { return lastFileSize_; }

 private:
  struct Owner;
  // A record of the file being written: the bytes that spell it (kept bytes, or
  // for a fresh encoding `size` bytes at `offset` in the output buffer), and whether
  // a comma follows them there (records back to back with a comma between them are
  // written as one piece).
  struct Piece {
    std::string_view kept;
    std::size_t offset = 0;
    std::size_t size = 0;
    bool fresh = false;
    bool commaAfter = false;
  };
  // A record encoded afresh: where its bytes are in the output buffer.
  struct Fresh {
    std::size_t index;
    std::size_t offset;
    std::size_t size;
  };

  // The kept bytes that may spell `capture`, the record at `position` of the new list.
  std::string_view candidate(const Capture& capture, std::size_t position);
  // Where the bytes of record `index` of the save come from: kept bytes when some
  // spell it, else a fresh encoding.
  Piece place(std::size_t index);
  // The bytes of the records given (and matching_) are no longer needed.
  void endSave() noexcept;
  // Makes the fresh bytes of the output buffer kept bytes; returns where they are now.
  const char* keepFreshBytes();
  void dropUnusedOwners();
  // `live`: the bytes of the kept records, a comma each.
  void compactIfSparse(std::size_t live);

  std::vector<std::unique_ptr<Owner>> owners_;
  std::vector<std::string_view> kept_;  // by position in the last file
  std::ptrdiff_t shift_ = 0;  // kept_ index of the last record found, minus its position
  std::size_t lastFileSize_ = 0;

  // The save begun last.
  const std::vector<Capture>* saving_ = nullptr;
  std::size_t given_ = 0;       // records given in parts so far
  std::size_t givenBytes_ = 0;  // bytes of the parts given so far
  std::size_t reused_ = 0;      // records given with kept bytes
  std::size_t live_ = 0;        // bytes of the records given, a comma each
  bool closed_ = false;         // the closing bracket was given
  // What kept_ becomes when the save succeeds; fresh records are placed at commit.
  std::vector<std::string_view> nextKept_;
  std::vector<Fresh> fresh_;
  std::string output_;  // fresh encodings, each followed by a comma; kept between saves
  std::vector<Piece> part_;                 // the records of the part given last
  std::vector<std::string_view> gathered_;  // and its pieces
  // The matching of the save begun last; it reads kept_ and the records saved, so
  // the destructor (and endSave) end it first.
  std::unique_ptr<InPlaceMatching> matching_;
};

}  // namespace stowpad
