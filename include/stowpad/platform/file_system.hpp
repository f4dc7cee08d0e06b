// Small POSIX file layer of the store: reading whole files without following
// links or blocking on FIFOs, atomic replacement, folder creation and path text.
// Every failure is thrown as stowpad::Error; errno becomes an Error only here.
// Free functions; safe from any thread.
#pragma once

#include <sys/stat.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace stowpad::fs {

// A mapping kept from the last large buffer read with it, so that a process that
// reads the same file again and again (a server reopening its library on every
// request) reuses pages it already has instead of faulting fresh ones in. Measured
// at 10k records (MCP search calls, each trick left out in turn, same run, machine at
// load 7): up to 1.15x slower without it, within that run's noise. Only a caller
// that creates one and passes it to readFile uses it. Not synchronised.
class FileBuffer;
class HeldFile;

class SpareMapping {
 public:
  static constexpr std::size_t kMaxKept = 64u << 20;
  SpareMapping() = default;
  SpareMapping(const SpareMapping&) = delete;
  SpareMapping& operator=(const SpareMapping&) = delete;
  ~SpareMapping();

 private:
  friend class FileBuffer;
  friend FileBuffer readFile(const std::string& path, std::uint64_t maxSize, SpareMapping* spare, HeldFile* held);
  char* data_ = nullptr;
  std::size_t capacity_ = 0;
};

// An owned, read-only copy of a file's bytes. Large buffers live in their own
// mapping so that a parser can hand back the part it has passed (release()).
class FileBuffer {
 public:
  FileBuffer() = default;
  FileBuffer(FileBuffer&& other) noexcept;
  FileBuffer& operator=(FileBuffer&& other) noexcept;
  FileBuffer(const FileBuffer&) = delete;
  FileBuffer& operator=(const FileBuffer&) = delete;
  ~FileBuffer();

  std::string_view view() const noexcept { return {data_, size_}; }
  std::size_t size() const noexcept { return size_; }

  // Returns the memory of [0, upTo), in large steps, to the system; those bytes must
  // not be read again.
  void release(std::size_t upTo) noexcept;

 private:
  friend FileBuffer readFile(const std::string& path, std::uint64_t maxSize, SpareMapping* spare, HeldFile* held);
  char* data_ = nullptr;
  std::size_t size_ = 0;
  std::size_t capacity_ = 0;
  std::size_t released_ = 0;
  SpareMapping* spare_ = nullptr;  // where the mapping goes back to, if anywhere
};

// The descriptor a file was read through, kept open, with the file's facts (fstat)
// as they were when it was opened: a holder can later tell whether the file at the
// path is still this one (while it is held, its inode cannot be reused). Movable.
class HeldFile {
 public:
  HeldFile() = default;
  HeldFile(HeldFile&& other) noexcept;
  HeldFile& operator=(HeldFile&& other) noexcept;
  HeldFile(const HeldFile&) = delete;
  HeldFile& operator=(const HeldFile&) = delete;
  ~HeldFile();

  bool isOpen() const noexcept { return descriptor_ >= 0; }
  int descriptor() const noexcept { return descriptor_; }
  const struct stat& factsWhenOpened() const noexcept { return facts_; }

 private:
  friend FileBuffer readFile(const std::string& path, std::uint64_t maxSize, SpareMapping* spare, HeldFile* held);
  int descriptor_ = -1;
  struct stat facts_ {};
};

// Reads a regular file whole. Opens without following a final link and without
// blocking (a FIFO is refused, not waited on). Missing file: file error 260;
// not a regular file: 256; larger than maxSize: 263 (too large); others: POSIX.
// With `spare`, the buffer's memory is taken from it when large enough, and given
// back to it when the buffer goes (`spare` must outlive the buffer).
// With `held`, the descriptor the file was read through is handed over to it.
FileBuffer readFile(const std::string& path, std::uint64_t maxSize, SpareMapping* spare = nullptr,
                    HeldFile* held = nullptr);

// Reads at most `limit` bytes of a regular file, with the rules of readFile.
std::string readFilePrefix(const std::string& path, std::size_t limit);

// Replaces `path` atomically: a unique temporary file in the same folder is written,
// flushed to disk and renamed over it, then the folder is flushed. An existing file
// keeps its permissions. On failure the old file is untouched and the temporary gone.
// A large file is written in slices of a few megabytes, and the disk starts on each
// slice as soon as it is written.
void writeFileAtomically(const std::string& path, std::string_view bytes);
// The same with the file's bytes given as pieces written back to back (gathered
// writes), for callers that keep parts of a file in place.
void writeFileAtomically(const std::string& path, std::span<const std::string_view> pieces);
// The same, and the files and folders in `durableFirst` (written earlier without
// being flushed) are flushed to disk before the new file replaces the old one, so
// that the new file is never durable without them. One missing meanwhile is passed
// over; one that cannot be flushed fails the write.
void writeFileAtomically(const std::string& path, std::span<const std::string_view> pieces,
                         std::span<const std::string> durableFirst);
// The same with the file's bytes produced in parts: `nextPart` is called until it
// gives no pieces, and each part is written, and its write-back to disk started,
// before the next is asked for, so that the disk works while the rest is produced.
// What `nextPart` throws fails the write.
using PartSource = std::function<std::span<const std::string_view>()>;
void writeFileAtomically(const std::string& path, const PartSource& nextPart, std::span<const std::string> durableFirst);

// lstat: the facts of the entry itself, nothing when it does not exist (ENOENT);
// any other failure is thrown as a POSIX error.
std::optional<struct stat> entryFacts(const std::string& path);
// lstat returning the errno (0 on success), for callers that map errors themselves.
int entryFactsErrno(const std::string& path, struct stat& facts) noexcept;

// mkdir -p: creates missing folders; an existing folder is fine; an existing
// non-folder, or a link in place of a folder, fails.
void createDirectories(const std::string& path);

// The current folder.
std::string currentDirectory();
// `path` made absolute against the current folder, with "." and ".." segments,
// doubled and trailing slashes removed (text only; links are not resolved).
std::string absolutePath(std::string_view path);
// `path` with symbolic links resolved in the part that exists; the rest is appended.
std::string resolveLinks(const std::string& absolute);
// "a" + "/" + "b" without doubling the slash.
std::string join(std::string_view directory, std::string_view name);
// The last component and the folder part of a path.
std::string_view lastComponent(std::string_view path) noexcept;
std::string_view parentPath(std::string_view path) noexcept;

// Asks for large pages over the whole 2 MiB blocks of a big buffer about to be
// filled (fewer page faults). Best effort; never fails.
void adviseLargePages(void* memory, std::size_t size) noexcept;

// The user's home folder: the password entry of the effective user, else $HOME.
std::string homeDirectory();

// --- Operations on stored items. Each create, write, rename, copy and remove step
// consults the fault-injection hook first, so tests can make any of them fail. ---

// How the first item of a copy is examined: a link given as the source itself may be
// followed; links further down are never followed.
enum class TopLink { follow, refuse };

// When a new file reaches the disk: before the call returns, or with a later write
// that names it in `durableFirst` (one flush of the disk for both instead of three).
enum class Durability { now, deferred };

// Creates `path` with O_CREAT|O_EXCL|O_NOFOLLOW and writes `bytes` through a temporary
// file in the same folder that is flushed and then published without replacing
// anything: an existing entry at `path` fails with file error 516 and stays untouched.
// With Durability::deferred neither the file nor its folder is flushed: the caller
// passes both to the write that must not be durable before them.
void writeFileExclusive(const std::string& path, std::string_view bytes, Durability durability = Durability::now);

// Moves `from` to `to` only when nothing exists at `to` (renameat2 RENAME_NOREPLACE;
// where the file system lacks it, link+unlink for files, a checked rename for
// folders). An occupied destination fails with file error 516.
void renameNoReplace(const std::string& from, const std::string& to);

// Gives the file `existing` the further name `path` (a hard link: no data is copied,
// `existing` keeps its name; a link at `existing` is linked as it is, never followed).
// An occupied `path` fails with file error 516; file systems without hard links, or
// `path` on another one, fail with their POSIX error (EPERM, EXDEV, ...).
void linkNoReplace(const std::string& existing, const std::string& path);

// Copies the regular file `from` to the new file `to` (created exclusively, never
// following a link at `to`). On failure the partial copy is removed.
void copyFileExclusive(const std::string& from, const std::string& to, TopLink topLink = TopLink::refuse);

// Called after each regular file a copy wrote, with that file's size in bytes.
using CopiedFile = std::function<void(std::uint64_t bytes)>;

// Copies a file or a whole folder tree to `to`, which must not exist. Links below the
// source are copied as links, never followed; FIFOs, sockets and devices are refused
// (file error 256). On failure everything this call created is removed.
void copyTree(const std::string& from, const std::string& to, TopLink topLink = TopLink::refuse,
              const CopiedFile& copied = {});

// Flushes every regular file and folder of the tree at `path` (a single file too) to
// disk, without following links, so that its content is durable before a name or a
// record that makes it count. The first failure is thrown.
void syncTree(const std::string& path);

// Moves `from` to `to` when nothing exists at `to` (file error 516 otherwise). Across
// file systems the item is copied without following links, the copy compared with
// the original, and only then the original removed; when the copy or the comparison
// fails, the copy is removed and the original stays where it was.
void moveItem(const std::string& from, const std::string& to);

// The target text of the link `path`, exactly as stored. The link's folder is opened
// without following links, so a link among the folders above it is refused.
std::string readLink(const std::string& path);
// Creates a symbolic link at `path` holding `target` verbatim, relative to its folder
// opened without following links. An existing entry fails with file error 516.
void createLink(const std::string& target, const std::string& path);

// --- Walking a tree without following links ---
enum class EntryKind { file, directory, link, other };
// What a walk reports of one entry. `relativePath` is "" for the walk's root, else the
// names below it joined by "/"; `path` is the full path; `facts` from lstat.
struct TreeEntry {
  std::string_view relativePath;
  std::string_view path;
  EntryKind kind;
  const struct stat& facts;
};
// Whether the walk hands FIFOs, sockets and devices to the visitor (as `other`) or
// refuses them with file error 256. Either way they are never opened.
enum class OtherEntries { refuse, report };
// Visits `root` and then everything below it, depth first, a folder before its
// entries, entries in name order. Links are reported, never followed, including a
// link at `root`. A visitor's exception stops the walk and propagates.
void walkTree(const std::string& root, const std::function<void(const TreeEntry&)>& visit,
              OtherEntries others = OtherEntries::refuse);

// Flushes every regular file and folder of the tree at `path` to disk (fsync), without
// following links, so that the tree is durable before a name that announces it
// complete appears. A failed flush is thrown as a POSIX error.
void flushTree(const std::string& path);

// Whether `candidate` is `root` or lies below it: compared as standardized paths with
// links resolved, and also by device and inode of `candidate` and each of its existing
// ancestors against `root`, so that a bind mount or another spelling cannot hide it.
bool isInside(const std::string& candidate, const std::string& root);

// Removes a file, a link (not its target) or a whole folder tree without following
// links. A missing item is an error (file error 260).
void removeItem(const std::string& path);
// The same for an item whose lstat facts the caller has just taken.
void removeItem(const std::string& path, const struct stat& facts);

// Whether two items hold the same content: regular files byte for byte, folders the
// same names with equal content, links the same target text. Links are not followed.
bool sameContent(const std::string& a, const std::string& b);

// Whether two existing entries are the same file (device and inode), examined without
// following links. False when either is missing.
bool sameFile(const std::string& a, const std::string& b);
// Whether `a` and `b` are two links to one regular file in two different folders:
// removing either name leaves the file under the other. (Two spellings of one entry,
// as a case-insensitive file system takes them, always lie in the same folder.)
bool linksInTwoFolders(const std::string& a, const std::string& b);

// The names in a folder (without "." and ".."); the folder itself must not be a link.
std::vector<std::string> listDirectory(const std::string& path);

// Removes an empty folder (rmdir); fails when it is not empty.
void removeEmptyDirectory(const std::string& path);

// Creates one new folder (mkdir; its parent must exist). An existing entry, even a
// link or a folder, fails with file error 516; other failures are POSIX errors.
void createDirectory(const std::string& path);

// Flushes the file system that holds `path` (syncfs), so that files written before
// are durable before a record naming them is. Best effort.
void syncFileSystem(const std::string& path) noexcept;
// The same for a folder `path`, failing with the error when the flush does (or the
// folder cannot be opened): one flush for many files written, where each file's own
// flush would cost a round to the disk.
void flushFileSystem(const std::string& path);
// Flushes the folder at `path` (its entries: names made, removed or linked in it).
// Best effort.
void syncFolder(const std::string& path) noexcept;

}  // namespace stowpad::fs
