// FreedesktopTrash: the user's trash as file managers on Linux desktops keep it
// (the freedesktop.org Trash layout, version 1.0). An item goes to the home trash
// (${XDG_DATA_HOME:-~/.local/share}/Trash) when it lives on the same file system,
// else to the trash at the top of its own mount ($topdir/.Trash/$uid when .Trash is
// a sticky real folder, else $topdir/.Trash-$uid). Each trashed item has
// info/NAME.trashinfo with its original path and deletion time, which is what a file
// manager's "Restore" reads. The trash's own folders (TRASH, TRASH/files, TRASH/info)
// must be real folders owned by the user, and nothing is ever taken out of the trash
// through a link. Immutable after construction; safe to use from several threads.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace stowpad::fs {

class FreedesktopTrash {
 public:
  // Cuts `name` to at most `maxBytes` bytes between two characters (it may return
  // less, never more). Must not throw.
  using NameCut = std::function<std::string(std::string_view name, std::size_t maxBytes)>;

  // The trash of the current user: $XDG_DATA_HOME/Trash when XDG_DATA_HOME is set to
  // an absolute path, else ~/.local/share/Trash. Names too long for the trash are cut
  // with `cut`; without one, between UTF-8 sequences.
  explicit FreedesktopTrash(NameCut cut = {});
  // A trash whose home trash is `homeTrash` (tests).
  explicit FreedesktopTrash(std::string homeTrash, NameCut cut = {});

  const std::string& homeTrash() const noexcept { return homeTrash_; }

  // Moves the file or folder `path` (a link is moved as it is) into the trash and
  // returns its location there (TRASH/files/NAME). The name is reserved first by
  // creating info/NAME.trashinfo exclusively; a taken name becomes "NAME.2", "NAME.3",
  // .... A name whose info file's name would pass 255 bytes is cut between characters
  // and given a counter before its extension ("Long na.1.png", "Long na.2.png", ...).
  // On failure the item stays where it was and no info file is left behind.
  std::string moveToTrash(const std::string& path) const;

  // What an info file says about a trashed item.
  struct Info {
    std::string path;          // the original location, decoded
    std::string deletionDate;  // local time, YYYY-MM-DDThh:mm:ss
  };
  // Reads TRASH/info/NAME.trashinfo of the trashed item `trashedLocation`
  // (TRASH/files/NAME). A relative Path is taken from the top of the trash's mount.
  // Throws when the file is missing or is not a trash info file, and when TRASH,
  // TRASH/files or TRASH/info is not a real folder of the user's (EACCES).
  static Info readInfo(const std::string& trashedLocation);
  // Moves a trashed item back to its original location (which must be free) and
  // removes its info file, as a file manager's "Restore" does; returns that location.
  static std::string restore(const std::string& trashedLocation);

  // The trashed items (TRASH/files/NAME, NAME starting with `namePrefix`) whose
  // original location lay directly in `folder`, in the home trash and in the trash
  // of the mount that holds `folder`. Only real files and folders are listed, never
  // a link, and only from a trash whose own folders are real folders of the user's.
  // Nothing is created; a trash or an info file that cannot be read is passed over.
  std::vector<std::string> trashedFrom(const std::string& folder, std::string_view namePrefix) const;

  // "%" escapes of a path as the info file keeps it, and their decoding.
  static std::string encodePath(std::string_view path);
  static std::string decodePath(std::string_view encoded);

 private:
  std::string homeTrash_;
  NameCut cut_;
};

}  // namespace stowpad::fs
