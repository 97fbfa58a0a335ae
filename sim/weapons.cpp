/*
 * Launches, steps and trails the player's shots. A launch stores an orbit axis with its angular
 * speed and also a tangent velocity, so move_shot can circle while gravity_hold lasts and fly
 * straight otherwise. Stepping moves, then ages, then erases, so a trail pass that follows it sees
 * only shots with life left.
 */
#include "sim/weapons.h"

#include <algorithm>
#include <cmath>

#include <glm/geometric.hpp>

#include "sim/random.h"

namespace zelvo {

const WeaponDef* weapon_def(WeaponType weapon) {
  const auto i = static_cast<std::size_t>(weapon);
  return i < kWeapons.size() ? &kWeapons[i] : nullptr;
}

glm::vec3 rotate_about_axis(glm::vec3 p, glm::vec3 k, float angle) {
  const float c = std::cos(angle);
  const float s = std::sin(angle);
  return p * c + glm::cross(k, p) * s + k * glm::dot(k, p) * (1.0f - c);
}

void set_projectile_orbit_and_vel(Projectile& p, glm::vec3 pos, glm::vec3 dir, float speed) {
  const float pos_len = glm::length(pos);
  const glm::vec3 c = glm::cross(pos, dir);
  const float c_len = glm::length(c);
  const float dir_len = glm::length(dir);
  // The cross product vanishes when the shot points straight along its position vector, which
  // leaves no orbit plane. Such a shot gets zero angular speed and just a straight velocity.
  if (pos_len > 1e-4f && c_len > 1e-4f) {
    p.orbit_axis = c / c_len;
    // Surface speed over radius: 3.5 at radius 2.5 gives 1.4 radians per second.
    p.angular_speed = speed / pos_len;
    glm::vec3 t = glm::cross(p.orbit_axis, pos);
    const float t_len = glm::length(t);
    if (t_len > 1e-4f) {
      t = t / t_len;
      if (glm::dot(t, dir) < 0.0f) {
        t = -t;
      }
      p.velocity = speed * t;
    } else {
      p.velocity = speed * dir / dir_len;
    }
    return;
  }
  p.orbit_axis = glm::vec3(0.0f, 1.0f, 0.0f);
  p.angular_speed = 0.0f;
  p.velocity = dir_len > 1e-4f ? speed * dir / dir_len : glm::vec3(0.0f, 0.0f, speed);
}

void step_player_projectiles(std::vector<Projectile>& projectiles, float dt) {
  // Written as a negated test so that a NaN dt is rejected too.
  if (!(dt > 0.0f)) {
    return;
  }
  for (Projectile& p : projectiles) {
    move_shot(p, dt);
    p.life -= dt;
  }
  std::erase_if(projectiles, [](const Projectile& p) { return p.life <= 0.0f; });
}

namespace {

struct TrailStyle {
  float rate;
  glm::vec3 color;
  float life;
  float size;
  float extra;
};

const TrailStyle* trail_style(WeaponType weapon) {
  static const TrailStyle kOrbital{25.0f, {2.5f, 1.4f, 0.4f}, 0.3f, 0.035f, 0.0f};
  static const TrailStyle kBeam{120.0f, {3.2f, 1.4f, 0.3f}, 0.18f, 0.02f, 0.06f};
  static const TrailStyle kShock{60.0f, {0.6f, 2.4f, 3.0f}, 0.2f, 0.025f, 0.0f};
  switch (weapon) {
    case WeaponType::Orbital: return &kOrbital;
    case WeaponType::Beam: return &kBeam;
    case WeaponType::Shock: return &kShock;
  }
  return nullptr;
}

}  // namespace

void emit_projectile_trails(const std::vector<Projectile>& projectiles, ParticlePool& particles,
                            float dt, std::mt19937& rng) {
  if (!(dt > 0.0f)) {
    return;
  }
  for (const Projectile& p : projectiles) {
    if (!(p.life > 0.0f)) {
      continue;
    }
    const TrailStyle* style = trail_style(p.weapon);
    if (style == nullptr) {
      continue;
    }
    // The draw comes before the rate test, so random use doesn't depend on the outcome. At dt 0.02
    // an orbital shot emits with chance 0.5, while a beam's 2.4 means one particle every step.
    const float u = uniform_float(rng);
    if (u < style->rate * dt) {
      ParticleSpawn spawn{};
      spawn.position = p.position;
      spawn.velocity = glm::vec3(0.0f);
      spawn.color = style->color;
      spawn.life = style->life;
      spawn.size = style->size;
      spawn.extra = style->extra;
      spawn.flag_a = 0;
      spawn.flag_b = 0;
      particles.spawn(spawn);
    }
  }
}

}  // namespace zelvo
