/*
 * Keeps pickups spread over parallel arrays, where one index means the same pickup in each array.
 * A spawn appends to all six together, with a drift axis perpendicular to the position, and the
 * update ages, expires and rotates the entries. Since removal reorders the arrays, an index kept
 * across an update may point at another pickup.
 */
#include "sim/pickups.h"

#include <cmath>

#include <glm/geometric.hpp>

#include "sim/random.h"
#include "sim/weapons.h"

namespace zelvo {

void PickupPool::reserve(std::size_t n) {
  positions.reserve(n);
  drift_axes.reserve(n);
  drift_speeds.reserve(n);
  seeds.reserve(n);
  ages.reserve(n);
  kinds.reserve(n);
}

void PickupPool::clear() {
  positions.clear();
  drift_axes.clear();
  drift_speeds.clear();
  seeds.clear();
  ages.clear();
  kinds.clear();
}

void PickupPool::swap_pop(std::size_t i) {
  // Needs i < size(); on an empty pool this subtraction would wrap around.
  const std::size_t last = positions.size() - 1;
  if (i != last) {
    positions[i] = positions[last];
    drift_axes[i] = drift_axes[last];
    drift_speeds[i] = drift_speeds[last];
    seeds[i] = seeds[last];
    ages[i] = ages[last];
    kinds[i] = kinds[last];
  }
  positions.pop_back();
  drift_axes.pop_back();
  drift_speeds.pop_back();
  seeds.pop_back();
  ages.pop_back();
  kinds.pop_back();
}

void spawn_pickup(PickupPool& pool, const PickupSpawn& spawn, std::mt19937& rng) {
  const glm::vec3 p = spawn.position;
  const float len_sq = glm::dot(p, p);
  if (len_sq < 1e-8f) {
    return;
  }
  const glm::vec3 n = p / std::sqrt(len_sq);
  const glm::vec3 v = random_unit_direction(rng);
  // Removing the part along n leaves an axis perpendicular to the position, so the drift follows a
  // great circle and keeps the radius.
  glm::vec3 a = v - glm::dot(v, n) * n;
  if (glm::dot(a, a) < 1e-8f) {
    // Here v ran almost parallel to n. The y axis serves unless n is near it: n = (0, 1, 0) takes
    // the x axis and yields (0, 0, -1).
    a = std::abs(n.y) < 0.9f ? glm::cross(n, glm::vec3(0.0f, 1.0f, 0.0f))
                             : glm::cross(n, glm::vec3(1.0f, 0.0f, 0.0f));
  }
  const float u3 = uniform_float(rng);
  const float u4 = uniform_float(rng);
  pool.positions.push_back(p);
  pool.drift_axes.push_back(a / glm::length(a));
  pool.drift_speeds.push_back(0.02f + 0.03f * u3);
  pool.seeds.push_back(6.2831855f * u4);
  pool.ages.push_back(0.0f);
  pool.kinds.push_back(spawn.kind);
}

void update_pickups(PickupPool& pool, float dt) {
  if (!(dt > 0.0f)) {
    return;
  }
  std::size_t i = 0;
  while (i < pool.size()) {
    pool.ages[i] += dt;
    if (pool.ages[i] >= kPickupLifetime) {
      // i stays put, because the slot now holds the former last entry, which has not been aged
      // this tick.
      pool.swap_pop(i);
      continue;
    }
    if (pool.drift_speeds[i] > 0.0f) {
      pool.positions[i] = rotate_about_axis(pool.positions[i], pool.drift_axes[i], pool.drift_speeds[i] * dt);
    }
    ++i;
  }
}

glm::vec3 pickup_color(PickupKind kind) {
  switch (kind) {
    case PickupKind::Bomb: return {2.5f, 0.7f, 0.15f};
    case PickupKind::Rapid: return {0.4f, 2.5f, 4.0f};
  }
  return {1.0f, 1.0f, 1.0f};
}

}  // namespace zelvo
