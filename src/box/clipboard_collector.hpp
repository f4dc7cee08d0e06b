// ClipboardCollector: what the box's clipboard collection keeps of the
// clipboard's changes. It never collects the same content twice in a row,
// never the box's own copies, never content a password manager marks secret,
// nothing empty, and at most one item per kMinimumInterval: a change seen
// sooner is read only when the interval has passed (the content then on the
// clipboard is what counts, so a burst of changes gives its last state).
// Times are the caller's seconds on one monotonic base.
// Not synchronised; one thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace stowpad::box {

class ClipboardCollector {
 public:
  static constexpr double kMinimumInterval = 0.3;

  // The content read from the clipboard after a change.
  struct Content {
    std::string_view type;  // the target it was read in ("UTF8_STRING", "image/png", ...)
    std::string_view data;
    bool ownCopy = false;   // the box itself owns the clipboard
    bool secret = false;    // marked by a password manager as a secret
  };
  enum class Verdict { collect, repeated, ownCopy, secret, empty, tooSoon };

  // When a change seen at `time` may be read: `time`, or the end of the
  // interval after the last collected item.
  double readTime(double time) const;
  // Decides about content read at `time` (tooSoon before readTime() of the
  // change; the caller reads again then); a collected one becomes the last
  // content, and so does the box's own copy (its content pasted back by a
  // clipboard keeper is then a repeat, not a new item).
  Verdict consider(const Content& content, double time);
  // Takes `content` as the last content without collecting it: what is on
  // the clipboard when collection is switched on is not new.
  void remember(const Content& content) { last_ = fingerprint(content); }
  // Forgets the last content.
  void reset() noexcept { last_.reset(); }

 private:
  struct Fingerprint {
    std::uint64_t hash = 0;
    std::size_t size = 0;
    friend bool operator==(const Fingerprint&, const Fingerprint&) = default;
  };
  static Fingerprint fingerprint(const Content& content);

  std::optional<Fingerprint> last_;
  std::optional<double> lastCollected_;
};

}  // namespace stowpad::box
