#pragma once

#include <cstddef>
#include <random>
#include <vector>

#include <glm/vec3.hpp>

#include "asteroids/asteroid_pool.h"
#include "sim/effects.h"
#include "sim/records.h"

namespace zelvo {

// Free pickups drifting on the orbit shell, as parallel arrays. Removal moves
// the last entry into the gap, so the order is not stable.
struct PickupPool {
  std::vector<glm::vec3> positions;
  std::vector<glm::vec3> drift_axes;
  std::vector<float> drift_speeds;
  std::vector<float> seeds;
  std::vector<float> ages;
  std::vector<PickupKind> kinds;

  std::size_t size() const { return positions.size(); }
  bool empty() const { return positions.empty(); }
  void reserve(std::size_t n);
  void clear();
  void swap_pop(std::size_t i);
};

inline constexpr float kPickupLifetime = 12.0f;
inline constexpr float kPickupCollectDistanceSq = 0.0484f;  // 0.22 squared
inline constexpr float kPickupCollectDelay = 0.14f;
inline constexpr int kMaxBombs = 5;
inline constexpr float kRapidFireDuration = 4.0f;

// Turns a drop request into a free pickup. A request at the origin is ignored
// and draws nothing; any other draws four uniform floats.
void spawn_pickup(PickupPool& pool, const PickupSpawn& spawn, std::mt19937& rng);

// Ageing, expiry at 12 s and drift along the shell. Nothing when dt <= 0.
void update_pickups(PickupPool& pool, float dt);

// HDR colour shared by the pickup draw records and their beacons.
glm::vec3 pickup_color(PickupKind kind);

}  // namespace zelvo
