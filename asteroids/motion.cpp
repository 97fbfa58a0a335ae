/*
 * Moves each pool entry by its state: a straight approach, then circling as a rotation about an
 * axis through the origin. One field holds a velocity while a body approaches and a unit orbit
 * axis afterwards, so capture must change the state and that field together. After the state's own
 * movement, the step applies the decaying push and the pull onto the shell, then the timers, spin
 * and cooling. Expired bodies are removed during the walk, so pool indices do not stay valid
 * across a step.
 */
#include "asteroids/motion.h"

#include <algorithm>
#include <cmath>

#include <glm/geometric.hpp>
#include <glm/gtc/quaternion.hpp>

#include "sim/random.h"

namespace zelvo {

namespace {

constexpr glm::vec3 kY{0.0f, 1.0f, 0.0f};
constexpr glm::vec3 kX{1.0f, 0.0f, 0.0f};
constexpr float kOrbitShell = 2.48f;
constexpr float kOrbitShellSquared = 6.1504f;
constexpr float kMineLifetime = 12.0f;
constexpr float kSmallBodyLifetime = 60.0f;
constexpr float kSmallBodyRadius = 0.3655f;  // below this an orbiting body expires
constexpr float kDriftLifetime = 8.0f;

// Right-handed rotation of p about the unit axis a.
glm::vec3 rotate_about(glm::vec3 p, glm::vec3 a, float angle) {
  const float c = std::cos(angle);
  const float s = std::sin(angle);
  return p * c + glm::cross(a, p) * s + a * glm::dot(a, p) * (1.0f - c);
}

// Perpendicular to n but not unit length, so callers normalise it. Near the poles the Y axis is
// almost parallel to n and its cross product would vanish, hence the switch to X.
glm::vec3 reference_cross(glm::vec3 n) {
  return std::abs(n.y) >= 0.9f ? glm::cross(n, kX) : glm::cross(n, kY);
}

// Replaces the velocity with a random axis perpendicular to the position, giving a great-circle
// orbit. The position is left alone; the shell pull later in the same step starts closing the gap.
void capture_onto_shell(AsteroidPool& pool, std::size_t i, std::mt19937& rng) {
  const glm::vec3 n = pool.position[i] / glm::length(pool.position[i]);
  const glm::vec3 e = random_unit_direction(rng);
  glm::vec3 axis = e - glm::dot(e, n) * n;
  if (glm::dot(axis, axis) < 9.999999e-9f) axis = reference_cross(n);
  pool.velocity_or_axis[i] = glm::normalize(axis);
  pool.orbit_speed[i] = uniform_float(rng, 0.03f, 0.09f);
  pool.state[i] = AsteroidState::Orbiting;
  pool.age[i] = 0.0f;
}

// Turns the orbit axis toward the one that carries the body to the target,
// at most 0.8 rad/s.
void steer_toward(AsteroidPool& pool, std::size_t i, glm::vec3 target_dir, float dt) {
  const glm::vec3 pos = pool.position[i];
  const float dist = glm::length(pos);
  if (dist <= 1e-4f) return;
  const glm::vec3 n = pos / dist;
  glm::vec3 toward = target_dir - glm::dot(target_dir, n) * n;
  // A target straight above or exactly opposite gives no tangent direction, so the axis stays as
  // it is.
  if (!(glm::dot(toward, toward) > 1e-6f)) return;
  toward = glm::normalize(toward);
  // Rotating about n x toward moves a body at n along `toward`.
  const glm::vec3 wanted = glm::cross(n, toward);
  const glm::vec3 axis = pool.velocity_or_axis[i];
  const float c = std::clamp(glm::dot(axis, wanted), -1.0f, 1.0f);
  const float phi = std::acos(c);
  glm::vec3 next;
  if (phi < 1e-4f) {
    next = wanted;
  } else {
    // With dt = 0.5 and phi = 1.2 the turn is 0.4 rad; capping at phi prevents overshoot. When the
    // axes are opposite, p vanishes and any perpendicular to n serves.
    const float turn = std::min(0.8f * dt, phi);
    glm::vec3 p = wanted - c * axis;
    p = glm::dot(p, p) > 1e-8f ? glm::normalize(p) : glm::normalize(reference_cross(n));
    next = axis * std::cos(turn) + p * std::sin(turn);
  }
  // Removing the part along n keeps the axis perpendicular to the position, so the orbit stays on
  // a great circle.
  next -= glm::dot(next, n) * n;
  if (glm::dot(next, next) > 1e-6f) pool.velocity_or_axis[i] = glm::normalize(next);
}

}  // namespace

void update_asteroids(AsteroidPool& pool, float dt, std::mt19937& rng, glm::vec3 target) {
  if (!(dt > 0.0f) || !std::isfinite(dt)) return;  // a NaN or infinite step moves nothing
  const bool homing_possible = glm::dot(target, target) > 1e-6f;
  const glm::vec3 target_dir = homing_possible ? target / glm::length(target) : glm::vec3(0.0f);

  std::size_t i = 0;
  while (i < pool.size()) {
    switch (pool.state[i]) {
      case AsteroidState::Approaching:
        pool.position[i] += pool.velocity_or_axis[i] * dt;
        // A body that no longer comes closer would never reach the shell: a part
        // split off an approaching body keeps the parent's velocity from an
        // off-axis point, and its line can pass outside the shell. Left alone it
        // would fly out for ever and hold every phase and the finale open, so it
        // is captured where its line passes nearest.
        if (glm::dot(pool.position[i], pool.position[i]) <= kOrbitShellSquared ||
            glm::dot(pool.position[i], pool.velocity_or_axis[i]) >= 0.0f) {
          capture_onto_shell(pool, i, rng);
        }
        break;
      case AsteroidState::Orbiting: {
        pool.age[i] += dt;
        float lifetime = -1.0f;  // unlimited
        // The mine limit is tested first, so a small mine gets 12 seconds and not 60.
        if (has_asteroid_flag(pool.flags[i], AsteroidFlags::Mine)) {
          lifetime = kMineLifetime;
        } else if (pool.radius[i] < kSmallBodyRadius) {
          lifetime = kSmallBodyLifetime;
        }
        if (lifetime > 0.0f && pool.age[i] >= lifetime) {
          pool.swap_pop(i);
          continue;  // the entry moved into i has not been processed yet
        }
        if (homing_possible && has_asteroid_flag(pool.flags[i], AsteroidFlags::Homing)) {
          steer_toward(pool, i, target_dir, dt);
          if (pool.orbit_speed[i] < 0.09f) pool.orbit_speed[i] = 0.09f;
        }
        if (pool.orbit_speed[i] > 0.0f)
          pool.position[i] = rotate_about(pool.position[i], pool.velocity_or_axis[i], pool.orbit_speed[i] * dt);
        break;
      }
      case AsteroidState::Drifting:
        pool.age[i] += dt;
        if (pool.age[i] >= kDriftLifetime) {
          pool.swap_pop(i);
          continue;
        }
        if (pool.orbit_speed[i] > 0.0f)
          pool.position[i] = rotate_about(pool.position[i], pool.velocity_or_axis[i], pool.orbit_speed[i] * dt);
        break;
    }
    // Runs after the switch so that a body captured in this step is already treated as held to the
    // shell.
    apply_asteroid_split_impulse(pool, i, dt);
    spin_asteroid_visual(pool, i, dt);
    if (pool.heat[i] > 0.0f) pool.heat[i] = std::max(0.0f, pool.heat[i] - dt * 0.6666667f);
    ++i;
  }
}

void apply_asteroid_split_impulse(AsteroidPool& pool, std::size_t i, float dt) {
  glm::vec3 v = pool.impulse[i];
  glm::vec3& pos = pool.position[i];
  const bool held_to_shell = pool.state[i] != AsteroidState::Approaching;
  constexpr float kStill = 0.1f * 0.1f;
  if (glm::dot(v, v) > kStill) {
    pos += v * dt;
    const float len = glm::length(pos);
    // A pushed body is put straight back on the shell, and its push loses the radial part so that
    // it slides along the surface. Approaching bodies move freely.
    if (held_to_shell && len > 1e-4f) {
      pos *= kOrbitShell / len;
      const glm::vec3 n = pos * 0.4032258f;  // 1 / 2.48
      v -= glm::dot(v, n) * n;
    }
    // A push of speed 1 falls to the 0.1 cutoff in about 3.8 seconds, whatever the step size.
    v *= std::exp(-0.6f * dt);
    pool.impulse[i] = glm::dot(v, v) <= kStill ? glm::vec3(0.0f) : v;
    return;
  }
  pool.impulse[i] = glm::vec3(0.0f);
  const float len = glm::length(pos);
  if (held_to_shell && len >= 1e-4f) {
    // Eases toward the shell from either side: at dt = 0.1 a quarter of the gap closes, so 2.88
    // becomes 2.78. The cap of 1 stops long steps from overshooting.
    const float next = len + (kOrbitShell - len) * std::min(2.5f * dt, 1.0f);
    pos *= next / len;
  }
}

void spin_asteroid_visual(AsteroidPool& pool, std::size_t i, float dt) {
  pool.hit_flash[i] = std::max(0.0f, pool.hit_flash[i] - dt);
  for (AsteroidWound& w : pool.wounds[i]) w.fresh = std::max(0.0f, w.fresh - dt);
  for (AsteroidLobe& lobe : pool.lobes[i]) {
    lobe.flash = std::max(0.0f, lobe.flash - dt);
    for (AsteroidWound& w : lobe.wounds) w.fresh = std::max(0.0f, w.fresh - dt);
  }
  const float rate = pool.spin_rate[i];
  const glm::vec3 axis = pool.spin_axis[i];
  const float len = glm::length(axis);
  // Comes after the timers, which must run down for bodies that do not spin too.
  if (rate <= 0.0f || len < 1e-5f) return;
  const float h = rate * dt * 0.5f;
  const glm::vec3 xyz = std::sin(h) * axis / len;
  const glm::quat r(std::cos(h), xyz.x, xyz.y, xyz.z);  // glm takes w first
  // Multiplying on the left turns the body about an axis fixed in simulation space; normalising
  // stops rounding errors from building up over many steps.
  pool.orientation[i] = glm::normalize(r * pool.orientation[i]);
}

}  // namespace zelvo
