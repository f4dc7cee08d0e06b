// ArrivalSchedule: where new cards start their fall and how the box settles
// afterwards. Each arrival draws its start places from PileArrival with a
// generator seeded for that arrival: from the box's seed and the arrival's
// number when a seed is given (repeatable runs), else from the system's random
// source. Once the first arriving card lands, SettleMotion's wobble runs for
// its duration.
// Not synchronised; one thread.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "pile_world.hpp"

namespace stowpad::box {

class ArrivalSchedule {
 public:
  explicit ArrivalSchedule(std::optional<std::uint64_t> seed) : seed_(seed) {}

  // The start centres of cards of `sizes` arriving together in a content area
  // of `viewport` at card `scale`, in order.
  std::vector<Point> place(const std::vector<Size>& sizes, Size viewport, double scale);

  // Cards `ids` were just dropped into the world at `time`.
  void dropped(const std::vector<Uuid>& ids, double time);
  // Once per frame: notices the first landing, which starts the wobble.
  void frame(double time, const PileWorld& world);
  // The box's wobble offset at `time` (zero outside a settle).
  Vector settleOffset(double time) const;
  // Whether the wobble is running or awaited (the window keeps drawing frames).
  bool isActive(double time) const;

  std::uint64_t arrivals() const noexcept { return arrivals_; }

 private:
  std::optional<std::uint64_t> seed_;
  std::uint64_t arrivals_ = 0;
  std::vector<Uuid> falling_;
  std::optional<double> settleStart_;
};

}  // namespace stowpad::box
