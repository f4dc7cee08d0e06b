/*
 * Draws positions for arriving cards and times one settle motion per landing. Ids given to dropped
 * wait until frame sees the first contact; settleOffset and isActive then work from that start
 * time.
 */
#include "arrival_schedule.hpp"

#include <random>

#include "stowpad/motion/pile_arrival.hpp"
#include "stowpad/motion/settle_motion.hpp"

namespace stowpad::box {

std::vector<Point> ArrivalSchedule::place(const std::vector<Size>& sizes, Size viewport, double scale) {
  const std::uint64_t number = arrivals_++;
  std::uint64_t seed = 0;
  if (seed_) {
    // Repeatable across runs, yet different per call: a seed of 7 gives 7, 8, 9.
    seed = *seed_ + number;
  } else {
    std::random_device device;
    seed = (static_cast<std::uint64_t>(device()) << 32) ^ device();
  }
  std::mt19937_64 generator(seed);
  return PileArrival::positions(std::span<const Size>(sizes), viewport, scale, generator);
}

void ArrivalSchedule::dropped(const std::vector<Uuid>& ids, double) {
  falling_.insert(falling_.end(), ids.begin(), ids.end());
}

void ArrivalSchedule::frame(double time, const PileWorld& world) {
  if (falling_.empty()) return;
  for (const Uuid& id : falling_) {
    // The first card to touch ends the wait for all; one gone from the world counts too, or
    // isActive could stay true.
    if (!world.hasCard(id) || world.isTouching(id)) {
      settleStart_ = time;
      falling_.clear();
      return;
    }
  }
}

Vector ArrivalSchedule::settleOffset(double time) const {
  if (!settleStart_) return {};
  return SettleMotion::offset((time - *settleStart_) / SettleMotion::duration);
}

bool ArrivalSchedule::isActive(double time) const {
  return !falling_.empty() || (settleStart_ && time - *settleStart_ < SettleMotion::duration);
}

}  // namespace stowpad::box
