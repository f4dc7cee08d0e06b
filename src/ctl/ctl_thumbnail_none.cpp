// Picture thumbnails in a build without image decoding: there are none, so the
// snapshot shows every material as a text card.
#include "ctl_thumbnail.hpp"

namespace stowpad::ctl {

void prepareThumbnails() {}

std::optional<std::pair<int, int>> writeThumbnail(const std::string&, const std::string&) { return std::nullopt; }

}  // namespace stowpad::ctl
