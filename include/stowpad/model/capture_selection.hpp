// CaptureSelection: the selected materials of a list, with the rules of a plain
// click, a range-extending click, a click on a group, select-all and clear. Every
// operation that takes a list takes the ids shown, in display order (the visible list).
// Plain value; not synchronised.
#pragma once

#include <optional>
#include <set>
#include <vector>

#include "stowpad/platform/uuid.hpp"

namespace stowpad {

class CaptureSelection {
 public:
  const std::set<Uuid>& ids() const noexcept { return ids_; }
  // The fixed end of range extensions: the material of the last plain click.
  const std::optional<Uuid>& anchor() const noexcept { return anchor_; }

  // A click on `id`. Nothing happens when it is not visible. A range-extending click
  // with a visible anchor adds everything between the anchor and `id`; otherwise the
  // click flips `id` and makes it the anchor. Invisible ids are dropped first.
  void toggle(const Uuid& id, const std::vector<Uuid>& visible, bool extending);
  // Drops every selected id that is not visible (and an invisible anchor).
  void retainVisible(const std::vector<Uuid>& visible);
  // A click on a group: deselects its visible members when all are selected, else
  // selects them all; invisible ids are then dropped.
  void toggleGroup(const std::set<Uuid>& group, const std::vector<Uuid>& visible);
  // Selects exactly the visible ids; the anchor stays.
  void selectAll(const std::vector<Uuid>& visible);
  void clear() noexcept;

 private:
  void dropInvisible(const std::set<Uuid>& visible);

  std::set<Uuid> ids_;
  std::optional<Uuid> anchor_;
};

}  // namespace stowpad
