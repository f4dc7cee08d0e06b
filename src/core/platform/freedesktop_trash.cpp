// FreedesktopTrash: trash folders, info files and the move into and out of the trash.
#include "stowpad/platform/freedesktop_trash.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <optional>
#include <utility>

#include <fmt/format.h>

#include "core/platform/fault_injection.hpp"
#include "core/platform/file_descriptor.hpp"
#include "stowpad/platform/error.hpp"
#include "stowpad/platform/file_system.hpp"

namespace stowpad::fs {

namespace {

constexpr std::string_view kInfoHeader = "[Trash Info]";
constexpr std::string_view kInfoSuffix = ".trashinfo";
constexpr std::uint64_t kMaxInfoFileSize = 1 << 16;

// A real folder (not a link) owned by this user. Examines only; creates nothing.
bool isOwnFolder(const std::string& path) {
  struct stat facts {};
  return ::lstat(path.c_str(), &facts) == 0 && S_ISDIR(facts.st_mode) && facts.st_uid == ::geteuid();
}

// A folder only this user may enter: created with mode 0700 when missing; an existing
// one must be a real folder (not a link) owned by this user.
bool usablePrivateFolder(const std::string& path) {
  if (::mkdir(path.c_str(), 0700) == 0) return true;
  return errno == EEXIST && isOwnFolder(path);
}

bool usableTrash(const std::string& trash) {
  return usablePrivateFolder(trash) && usablePrivateFolder(join(trash, "files")) &&
         usablePrivateFolder(join(trash, "info"));
}

// A trash that may be read: its own folders are real folders of this user's.
bool isOwnTrash(const std::string& trash) {
  return isOwnFolder(trash) && isOwnFolder(join(trash, "files")) && isOwnFolder(join(trash, "info"));
}

// $topdir/.Trash when it is a sticky real folder (shared by the mount's users).
bool isSharedTrashFolder(const std::string& path) {
  struct stat facts {};
  return ::lstat(path.c_str(), &facts) == 0 && S_ISDIR(facts.st_mode) && (facts.st_mode & S_ISVTX) != 0;
}

// The device of `path`, or of its nearest existing ancestor.
dev_t deviceOf(std::string path) {
  for (;;) {
    struct stat facts {};
    if (::stat(path.c_str(), &facts) == 0) return facts.st_dev;
    if (path == "/" || path.empty()) return 0;
    path = std::string(parentPath(path));
  }
}

// The top folder of the mount that holds the item at `resolved` (whose folders have
// no links left).
std::string mountTop(const std::string& resolved, dev_t device) {
  std::string top(parentPath(resolved));
  while (top != "/") {
    const std::string up(parentPath(top));
    struct stat facts {};
    if (::stat(up.c_str(), &facts) != 0 || facts.st_dev != device) break;
    top = up;
  }
  return top;
}

// $topdir/.Trash/$uid when $topdir/.Trash is a sticky real folder, else $topdir/.Trash-$uid.
std::optional<std::string> mountTrash(const std::string& top) {
  const std::string uid = std::to_string(::geteuid());
  const std::string shared = join(top, ".Trash");
  if (isSharedTrashFolder(shared)) {
    const std::string own = join(shared, uid);
    if (usableTrash(own)) return own;
  }
  const std::string own = join(top, ".Trash-" + uid);
  if (usableTrash(own)) return own;
  return std::nullopt;
}

std::string deletionDate() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  ::localtime_r(&now, &local);
  char text[32];
  const std::size_t length = std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &local);
  return std::string(text, length);
}

// Names the file systems that hold trashes take, in bytes.
constexpr std::size_t kMaxNameBytes = 255;
// A longer "extension" is taken for part of the name, cut like the rest.
constexpr std::size_t kMaxExtensionBytes = 32;

// The longest prefix of `text` within `maxBytes` that ends between two UTF-8
// sequences (bytes that are no UTF-8 count one by one).
std::string utf8Prefix(std::string_view text, std::size_t maxBytes) {
  if (text.size() <= maxBytes) return std::string(text);
  std::size_t cut = maxBytes;
  const auto continuation = [&](std::size_t at) { return (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80; };
  for (int back = 0; back < 3 && cut > 0 && continuation(cut); ++back) --cut;
  if (cut > 0 && continuation(cut)) cut = maxBytes;  // no sequence starts nearby: not UTF-8
  return std::string(text.substr(0, cut));
}

// The candidate name number `n` (1, 2, ...) for an item named `itemName`: NAME, then
// NAME.2, NAME.3, ...; when NAME.trashinfo would not fit, the name cut between
// characters with the counter before its extension: CUT.1.EXT, CUT.2.EXT, ...
std::string candidateName(std::string_view itemName, std::uint64_t n, const FreedesktopTrash::NameCut& cut) {
  std::string name = n == 1 ? std::string(itemName) : fmt::format("{}.{}", itemName, n);
  if (name.size() + kInfoSuffix.size() <= kMaxNameBytes) return name;
  std::string_view stem = itemName;
  std::string_view extension;
  if (const std::size_t dot = itemName.rfind('.');
      dot != std::string_view::npos && dot > 0 && itemName.size() - dot <= kMaxExtensionBytes) {
    stem = itemName.substr(0, dot);
    extension = itemName.substr(dot);
  }
  const std::string counter = fmt::format(".{}", n);
  const std::size_t room = kMaxNameBytes - kInfoSuffix.size() - counter.size() - extension.size();
  std::string shortStem = cut ? cut(stem, room) : std::string();
  // A cut that kept nothing (one character longer than the room) or too much.
  if (shortStem.empty() || shortStem.size() > room) shortStem = utf8Prefix(stem, room);
  return shortStem + counter + std::string(extension);
}

// Creates TRASH/info/NAME.trashinfo exclusively for the first free candidate NAME
// whose TRASH/files/NAME is free too; returns NAME.
std::string reserveName(const std::string& trash, std::string_view itemName, std::string_view content,
                        const FreedesktopTrash::NameCut& cut) {
  for (std::uint64_t n = 1;; ++n) {
    const std::string name = candidateName(itemName, n, cut);
    const std::string info = join(join(trash, "info"), name + std::string(kInfoSuffix));
    if (const int injected = faults::check(faults::Operation::create)) detail::throwInjected(injected, info);
    detail::FileDescriptor fd(::open(info.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (fd.get() < 0) {
      if (errno == EEXIST) continue;
      throw Error::fromErrno(errno, info, FileAccess::writing);
    }
    try {
      if (entryFacts(join(join(trash, "files"), name))) {
        fd.close();
        ::unlink(info.c_str());
        continue;
      }
      detail::writeAll(fd.get(), content, info);
      if (::fsync(fd.get()) != 0) throw Error::posix(errno, info);
      if (fd.close() != 0) throw Error::posix(errno, info);
    } catch (...) {
      ::unlink(info.c_str());
      throw;
    }
    return name;
  }
}

// The trash that holds the trashed item `trashedLocation` (TRASH/files/NAME).
std::string trashOf(const std::string& trashedLocation) {
  return std::string(parentPath(parentPath(trashedLocation)));
}

std::string infoFileOf(const std::string& trashedLocation) {
  return join(join(trashOf(trashedLocation), "info"), std::string(lastComponent(trashedLocation)) + std::string(kInfoSuffix));
}

// The folder a relative Path is taken from: the top of the trash's mount.
std::string topOfTrash(const std::string& trash) {
  const std::string_view name = lastComponent(trash);
  const std::string parent(parentPath(trash));
  if (name.starts_with(".Trash-")) return parent;
  if (lastComponent(parent) == ".Trash") return std::string(parentPath(parent));
  return "/";
}

int hexValue(char c) noexcept {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

FreedesktopTrash::FreedesktopTrash(NameCut cut) : cut_(std::move(cut)) {
  const char* dataHome = std::getenv("XDG_DATA_HOME");
  if (dataHome != nullptr && dataHome[0] == '/') homeTrash_ = join(dataHome, "Trash");
  else homeTrash_ = join(homeDirectory(), ".local/share/Trash");
}

FreedesktopTrash::FreedesktopTrash(std::string homeTrash, NameCut cut)
    : homeTrash_(absolutePath(homeTrash)), cut_(std::move(cut)) {}

std::string FreedesktopTrash::moveToTrash(const std::string& path) const {
  const std::string absolute = absolutePath(path);
  // The item's own folders with their links resolved: that is where it really is and
  // where a restore must bring it back.
  const std::string resolved = join(resolveLinks(std::string(parentPath(absolute))), lastComponent(absolute));
  const auto facts = entryFacts(resolved);
  if (!facts) throw Error::file(FileErrorKind::readNoSuchFile, resolved);

  std::string trash = homeTrash_;
  if (deviceOf(homeTrash_) != facts->st_dev) {
    // Across mounts the home trash would mean copying everything: the mount's own
    // trash is used when it can be; otherwise the home trash after all.
    if (auto onMount = mountTrash(mountTop(resolved, facts->st_dev))) trash = std::move(*onMount);
  }
  if (trash == homeTrash_) {
    createDirectories(std::string(parentPath(homeTrash_)));
    if (!usableTrash(homeTrash_)) {
      throw Error(ErrorDomain::posix, EACCES,
                  fmt::format("The trash \"{}\" is not used: it, or its files or info folder, is not a real folder "
                              "of this user's (a link, or another user's).",
                              homeTrash_));
    }
  }

  const std::string content = fmt::format("{}\nPath={}\nDeletionDate={}\n", kInfoHeader, encodePath(resolved), deletionDate());
  const std::string name = reserveName(trash, lastComponent(resolved), content, cut_);
  const std::string info = join(join(trash, "info"), name + std::string(kInfoSuffix));
  const std::string destination = join(join(trash, "files"), name);
  try {
    moveItem(resolved, destination);
  } catch (...) {
    ::unlink(info.c_str());
    throw;
  }
  return destination;
}

FreedesktopTrash::Info FreedesktopTrash::readInfo(const std::string& trashedLocation) {
  const std::string trash = trashOf(trashedLocation);
  if (lastComponent(parentPath(trashedLocation)) != "files" || !isOwnTrash(trash)) throw Error::posix(EACCES, trash);
  const std::string infoFile = infoFileOf(trashedLocation);
  const FileBuffer buffer = readFile(infoFile, kMaxInfoFileSize);
  std::string_view rest = buffer.view();
  bool inGroup = false;
  bool sawGroup = false;
  std::optional<std::string> encoded;
  Info info;
  while (!rest.empty()) {
    const std::size_t end = rest.find('\n');
    std::string_view line = rest.substr(0, end);
    rest = end == std::string_view::npos ? std::string_view{} : rest.substr(end + 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.empty() || line.front() == '#') continue;
    if (line.front() == '[') {
      inGroup = line == kInfoHeader;
      sawGroup = sawGroup || inGroup;
      continue;
    }
    if (!inGroup) continue;
    if (line.starts_with("Path=")) encoded = std::string(line.substr(5));
    else if (line.starts_with("DeletionDate=")) info.deletionDate = std::string(line.substr(13));
  }
  if (!sawGroup || !encoded || encoded->empty()) throw Error::file(FileErrorKind::readCorruptFile, infoFile);
  info.path = decodePath(*encoded);
  if (info.path.front() != '/') {
    info.path = join(topOfTrash(std::string(parentPath(parentPath(trashedLocation)))), info.path);
  }
  return info;
}

std::string FreedesktopTrash::restore(const std::string& trashedLocation) {
  const Info info = readInfo(trashedLocation);
  moveItem(trashedLocation, info.path);
  ::unlink(infoFileOf(trashedLocation).c_str());
  return info.path;
}

std::vector<std::string> FreedesktopTrash::trashedFrom(const std::string& folder, std::string_view namePrefix) const {
  const std::string resolved = resolveLinks(absolutePath(folder));
  std::vector<std::string> trashes{homeTrash_};
  if (const dev_t device = deviceOf(resolved); device != deviceOf(homeTrash_)) {
    const std::string top = mountTop(join(resolved, "x"), device);
    const std::string uid = std::to_string(::geteuid());
    if (isSharedTrashFolder(join(top, ".Trash"))) trashes.push_back(join(join(top, ".Trash"), uid));
    trashes.push_back(join(top, ".Trash-" + uid));
  }
  std::vector<std::string> found;
  for (const std::string& trash : trashes) {
    std::vector<std::string> names;
    try {
      if (!isOwnTrash(trash)) continue;  // no such trash, or not one to take anything from
      names = listDirectory(join(trash, "info"));
    } catch (const Error&) {
      continue;
    }
    for (const std::string& infoName : names) {
      if (!infoName.starts_with(namePrefix) || !infoName.ends_with(kInfoSuffix)) continue;
      const std::string location = join(join(trash, "files"), infoName.substr(0, infoName.size() - kInfoSuffix.size()));
      try {
        // A link is never listed: whatever it leads to did not come from `folder`.
        const auto facts = entryFacts(location);
        if (facts && (S_ISDIR(facts->st_mode) || S_ISREG(facts->st_mode)) &&
            parentPath(readInfo(location).path) == resolved) {
          found.push_back(location);
        }
      } catch (const Error&) {
      }
    }
  }
  return found;
}

std::string FreedesktopTrash::encodePath(std::string_view path) {
  std::string out;
  out.reserve(path.size());
  for (const char c : path) {
    const auto byte = static_cast<unsigned char>(c);
    const bool plain = (byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') || (byte >= '0' && byte <= '9') ||
                       std::string_view("/-_.~!*'()").find(c) != std::string_view::npos;
    if (plain) out.push_back(c);
    else out += fmt::format("%{:02X}", byte);
  }
  return out;
}

std::string FreedesktopTrash::decodePath(std::string_view encoded) {
  std::string out;
  out.reserve(encoded.size());
  for (std::size_t at = 0; at < encoded.size(); ++at) {
    if (encoded[at] == '%' && at + 2 < encoded.size() && hexValue(encoded[at + 1]) >= 0 &&
        hexValue(encoded[at + 2]) >= 0) {
      out.push_back(static_cast<char>(hexValue(encoded[at + 1]) * 16 + hexValue(encoded[at + 2])));
      at += 2;
    } else {
      out.push_back(encoded[at]);
    }
  }
  return out;
}

}  // namespace stowpad::fs
