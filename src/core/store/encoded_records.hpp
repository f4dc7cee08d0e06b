// EncodedRecords: the JSON bytes of every record of library.json as last written (or
// read), kept so that a save writes the bytes of unchanged records as they are and
// encodes only the records that changed. Kept bytes stand for a record only when the
// writer would spell that record exactly so now (encodesAs, checked field by field
// without writing), so a save writes byte for byte what encoding every record would.
// At 100k records this turns a 35 MB encode into a check that touches no new memory.
// Memory: the bytes of the last file (plus what later saves added, until compacted)
// and one output buffer kept for the next save. Not synchronised; one per Library.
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

class EncodedRecords {
 public:
  EncodedRecords();
  ~EncodedRecords();
  EncodedRecords(const EncodedRecords&) = delete;
  EncodedRecords& operator=(const EncodedRecords&) = delete;

  // The JSON array of `captures` as pieces to write back to back, valid until the
  // next call of any member. Throws Error (json) when a record cannot be encoded;
  // nothing changes then.
  std::span<const std::string_view> prepare(const std::vector<Capture>& captures);
  // The array of the last prepare() was saved: its records' bytes are kept for the
  // next save. Never fails (running out of memory only forgets kept bytes).
  void commit() noexcept;

  // Keeps the bytes of a file just read: `ends` holds, in order, the offset just past
  // each element of its top-level array. The file must be a valid JSON array.
  void adoptRead(fs::FileBuffer file, const std::vector<std::size_t>& ends);
  // Forgets every kept byte; the next save expects a file of about `lastFileSize`.
  void clear(std::size_t lastFileSize = 0) noexcept;

  // The size of the file the kept bytes came from (0 when none), for sizing buffers.
  std::size_t lastFileSize() const noexcept { return lastFileSize_; }

 private:
  struct Owner;
  // Where a record's bytes of the next file are: kept bytes, or `size` bytes at
  // `offset` in the output buffer (when `fresh`); and whether a comma follows them
  // there (records back to back with a comma between them are written as one piece).
  struct Piece {
    std::string_view kept;
    std::size_t offset = 0;
    std::size_t size = 0;
    bool fresh = false;
    bool commaAfter = false;
  };

  // The kept bytes that may spell `capture`, the record at `position` of the new list.
  std::string_view candidate(const Capture& capture, std::size_t position);
  // Whether each record is spelled by the kept bytes at its own position, and whether
  // a comma follows them (one entry per position both have), found on two threads;
  // empty for small libraries.
  std::vector<std::uint8_t> matchInPlace(const std::vector<Capture>& captures) const;
  // Makes the fresh bytes of the output buffer kept bytes; returns where they are now.
  const char* keepFreshBytes();
  void dropUnusedOwners();
  // `live`: the bytes of the kept records, a comma each.
  void compactIfSparse(std::size_t live);

  std::vector<std::unique_ptr<Owner>> owners_;
  std::vector<std::string_view> kept_;  // by position in the last file
  std::ptrdiff_t shift_ = 0;  // kept_ index of the last record found, minus its position
  std::size_t lastFileSize_ = 0;

  // The save being prepared.
  std::vector<Piece> next_;
  std::string output_;  // fresh encodings, each followed by a comma; kept between saves
  std::vector<std::string_view> gathered_;
};

}  // namespace stowpad
