#pragma once

#include <array>
#include <cstdint>
#include <random>
#include <vector>

#include <glm/geometric.hpp>
#include <glm/vec3.hpp>

#include "asteroids/asteroid_pool.h"
#include "sim/effects.h"
#include "sim/records.h"

namespace zelvo {

// One row of the weapon table, indexed by WeaponType.
struct WeaponDef {
  float speed;  // launch speed (orbital: computed when fired)
  float lifetime;
  float fire_interval;
  float default_hold;  // gravity hold, seconds
  std::int32_t pierce;
  std::int32_t max_live;  // 0: no cap
  float rapid_life_factor;
  std::int32_t rapid_extra_live;
  std::int32_t rapid_extra_pierce;
};

inline constexpr std::array<WeaponDef, 3> kWeapons{{
    {0.0f, 8.0f, 0.06f, 1e9f, 0, 6, 2.5f, 4, 0},  // orbital
    {5.0f, 0.35f, 0.0125f, 0.0f, 1, 0, 1.0f, 0, 1},  // beam
    {3.5f, 0.5f, 0.25f, 0.0f, 0, 0, 1.0f, 0, 0},  // shock
}};

// The weapon's row, or nullptr for a value outside the table.
const WeaponDef* weapon_def(WeaponType weapon);

// Launch `p` from `pos` toward `dir` at `speed`: the great-circle orbit through
// the muzzle and the matching straight-flight velocity. Other fields untouched.
void set_projectile_orbit_and_vel(Projectile& p, glm::vec3 pos, glm::vec3 dir, float speed);

// Moves every shot (orbit while the gravity hold lasts, then straight), ages
// it and drops the spent ones, keeping firing order. Nothing when dt <= 0.
void step_player_projectiles(std::vector<Projectile>& projectiles, float dt);

// Trail particles of the live shots; one draw per orbital, beam or shock shot.
void emit_projectile_trails(const std::vector<Projectile>& projectiles, ParticlePool& particles,
                            float dt, std::mt19937& rng);

// Rotates `p` about the unit axis `k` by `angle` (Rodrigues).
glm::vec3 rotate_about_axis(glm::vec3 p, glm::vec3 k, float angle);

// One step of a shot's flight, shared by player and enemy shots: it orbits
// while its gravity hold lasts, leaves along the orbit's tangent when the
// hold runs out, and flies straight after that.
template <typename Shot>
void move_shot(Shot& shot, float dt) {
  shot.previous_position = shot.position;
  if (shot.gravity_hold > 0.0f) {
    const glm::vec3 k = shot.orbit_axis;
    shot.position = rotate_about_axis(shot.position, k, shot.angular_speed * dt);
    shot.gravity_hold -= dt;
    if (shot.gravity_hold <= 0.0f) {
      const glm::vec3 t = glm::cross(k, shot.position);
      const float t_len = glm::length(t);
      if (t_len > 1e-4f) {
        shot.velocity = t / t_len * glm::length(shot.position) * shot.angular_speed;
      }
    }
  } else {
    shot.position += shot.velocity * dt;
  }
}

}  // namespace zelvo
