#pragma once
// Instance records of the two shot passes and the CPU step that fills them.
// GL-free so the records can be checked without a context; the byte layouts
// are read by the "projectile" and "enemy_projectile" shaders.

#include <cstddef>
#include <span>
#include <vector>

#include <glm/mat4x4.hpp>
#include <glm/vec3.hpp>

#include "sim/enemies.h"
#include "sim/records.h"

namespace zelvo {

struct ProjectileInstance {
  glm::vec3 position{0.0f};  // render space
  float radius = 0.0f;
  glm::vec3 color{0.0f};  // HDR
  float life_fraction = 0.0f;  // 1 when fired, 0 when spent
};
static_assert(sizeof(ProjectileInstance) == 32);
static_assert(offsetof(ProjectileInstance, position) == 0);
static_assert(offsetof(ProjectileInstance, radius) == 12);
static_assert(offsetof(ProjectileInstance, color) == 16);
static_assert(offsetof(ProjectileInstance, life_fraction) == 28);

struct EnemyProjectileInstance {
  glm::vec3 position{0.0f};  // render space
  float size = 0.0f;
  glm::vec3 color{0.0f};
  float brightness = 0.0f;
  glm::vec3 direction{0.0f, 1.0f, 0.0f};  // unit direction of flight, render space
  float pad = 0.0f;
};
static_assert(sizeof(EnemyProjectileInstance) == 48);
static_assert(offsetof(EnemyProjectileInstance, position) == 0);
static_assert(offsetof(EnemyProjectileInstance, size) == 12);
static_assert(offsetof(EnemyProjectileInstance, color) == 16);
static_assert(offsetof(EnemyProjectileInstance, brightness) == 28);
static_assert(offsetof(EnemyProjectileInstance, direction) == 32);
static_assert(offsetof(EnemyProjectileInstance, pad) == 44);

// How a player shot of one weapon looks.
struct ShotLook {
  float radius = 0.0f;
  glm::vec3 color{0.0f};
};

// A weapon byte outside the table (a corrupt record) gets radius 0 and no
// colour: its instance is kept but covers no pixel.
ShotLook projectile_look(WeaponType weapon);

ProjectileInstance make_projectile_instance(const glm::mat4& treadmill, const Projectile& shot);

EnemyProjectileInstance make_enemy_projectile_instance(const glm::mat4& treadmill,
                                                       const EnemyProjectile& shot);

// Refills `out`: one instance per shot, in order.
void build_projectile_instances(const glm::mat4& treadmill, std::span<const Projectile> shots,
                                std::vector<ProjectileInstance>& out);

// Refills `out`: one instance per shot with life left, in order.
void build_enemy_projectile_instances(const glm::mat4& treadmill,
                                      std::span<const EnemyProjectile> shots,
                                      std::vector<EnemyProjectileInstance>& out);

}  // namespace zelvo
