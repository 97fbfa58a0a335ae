/*
 * Turns the simulation's shots into the instance records that the two shot shaders read. Each
 * build function empties the caller's vector but keeps its storage, then appends records made one
 * shot at a time. Positions go through the treadmill matrix into render space. A player shot takes
 * its size and colour from its weapon, while enemy shots share one look.
 */
#include "render/passes/shot_instances.h"

#include <algorithm>
#include <cmath>

#include <glm/geometric.hpp>
#include <glm/mat3x3.hpp>
#include <glm/vec4.hpp>

#include "sim/weapons.h"

namespace zelvo {

namespace {

constexpr float kEnemyShotSize = 0.085f;
constexpr glm::vec3 kEnemyShotColor{3.2f, 0.6f, 2.6f};

glm::vec3 to_render_space(const glm::mat4& treadmill, glm::vec3 p) {
  return glm::vec3(treadmill * glm::vec4(p, 1.0f));
}

}  // namespace

ShotLook projectile_look(WeaponType weapon) {
  switch (weapon) {
    case WeaponType::Orbital:
      return {0.035f, {3.0f, 1.8f, 0.6f}};
    case WeaponType::Beam:
      return {0.03f, {3.4f, 0.8f, 0.35f}};
    case WeaponType::Shock:
      return {0.055f, {0.6f, 2.4f, 3.0f}};
  }
  return {};
}

ProjectileInstance make_projectile_instance(const glm::mat4& treadmill, const Projectile& shot) {
  const ShotLook look = projectile_look(shot.weapon);
  float fraction = 0.0f;
  // An unknown weapon or a lifetime of zero keeps the fraction at 0, so the division below is
  // never by zero.
  if (const WeaponDef* def = weapon_def(shot.weapon); def != nullptr && def->lifetime > 0.0f) {
    const float f = shot.life / def->lifetime;
    // Written so that a NaN life lands on 0 rather than passing through.
    fraction = f > 0.0f ? std::min(f, 1.0f) : 0.0f;
  }
  return {to_render_space(treadmill, shot.position), look.radius, look.color, fraction};
}

EnemyProjectileInstance make_enemy_projectile_instance(const glm::mat4& treadmill,
                                                       const EnemyProjectile& shot) {
  EnemyProjectileInstance out;
  out.position = to_render_space(treadmill, shot.position);
  out.size = kEnemyShotSize;
  out.color = kEnemyShotColor;
  // Life 1.3 gives 0.7 + 0.3 * 0.5 = 0.85; from 2.6 upwards the brightness stays at 1.
  out.brightness = 0.7f + 0.3f * std::min(shot.life / 2.6f, 1.0f);
  // The 3x3 part leaves out the translation, which must not bend a velocity.
  const glm::vec3 d = glm::mat3(treadmill) * shot.velocity;
  const float len = glm::length(d);
  // A shot almost at rest has no usable direction and gets +Y.
  out.direction = len > 1e-4f ? d / len : glm::vec3(0.0f, 1.0f, 0.0f);
  out.pad = 0.0f;
  return out;
}

void build_projectile_instances(const glm::mat4& treadmill, std::span<const Projectile> shots,
                                std::vector<ProjectileInstance>& out) {
  out.clear();
  out.reserve(shots.size());
  for (const Projectile& shot : shots) out.push_back(make_projectile_instance(treadmill, shot));
}

void build_enemy_projectile_instances(const glm::mat4& treadmill,
                                      std::span<const EnemyProjectile> shots,
                                      std::vector<EnemyProjectileInstance>& out) {
  out.clear();
  out.reserve(shots.size());
  for (const EnemyProjectile& shot : shots) {
    if (shot.life > 0.0f) out.push_back(make_enemy_projectile_instance(treadmill, shot));
  }
}

}  // namespace zelvo
