// FreedesktopTrash: the user's trash as file managers on Linux desktops keep it
// (the freedesktop.org Trash layout, version 1.0). An item goes to the home trash
// (${XDG_DATA_HOME:-~/.local/share}/Trash) when it lives on the same file system,
// else to the trash at the top of its own mount ($topdir/.Trash/$uid when .Trash is
// a sticky real folder, else $topdir/.Trash-$uid). Each trashed item has
// info/NAME.trashinfo with its original path and deletion time, which is what a file
// manager's "Restore" reads. Stateless apart from the home trash location; safe to
// use from several threads.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace stowpad::fs {

class FreedesktopTrash {
 public:
  // The trash of the current user: $XDG_DATA_HOME/Trash when XDG_DATA_HOME is set to
  // an absolute path, else ~/.local/share/Trash.
  FreedesktopTrash();
  // A trash whose home trash is `homeTrash` (tests).
  explicit FreedesktopTrash(std::string homeTrash);

  const std::string& homeTrash() const noexcept { return homeTrash_; }

  // Moves the file or folder `path` into the trash and returns its location there
  // (TRASH/files/NAME). The name is reserved first by creating info/NAME.trashinfo
  // exclusively; a taken name becomes "NAME.2", "NAME.3", .... On failure the item
  // stays where it was and no info file is left behind.
  std::string moveToTrash(const std::string& path) const;

  // What an info file says about a trashed item.
  struct Info {
    std::string path;          // the original location, decoded
    std::string deletionDate;  // local time, YYYY-MM-DDThh:mm:ss
  };
  // Reads TRASH/info/NAME.trashinfo of the trashed item `trashedLocation`
  // (TRASH/files/NAME). A relative Path is taken from the top of the trash's mount.
  // Throws when the file is missing or is not a trash info file.
  static Info readInfo(const std::string& trashedLocation);
  // Moves a trashed item back to its original location (which must be free) and
  // removes its info file, as a file manager's "Restore" does; returns that location.
  static std::string restore(const std::string& trashedLocation);

  // The trashed items (TRASH/files/NAME, NAME starting with `namePrefix`) whose
  // original location lay directly in `folder`, in the home trash and in the trash
  // of the mount that holds `folder`. Nothing is created; a trash or an info file that
  // cannot be read is passed over.
  std::vector<std::string> trashedFrom(const std::string& folder, std::string_view namePrefix) const;

  // "%" escapes of a path as the info file keeps it, and their decoding.
  static std::string encodePath(std::string_view path);
  static std::string decodePath(std::string_view encoded);

 private:
  std::string homeTrash_;
};

}  // namespace stowpad::fs
