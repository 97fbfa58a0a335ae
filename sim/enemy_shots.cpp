/*
 * Moves enemy shots in flight and settles the player's shots against enemies. Both passes treat a
 * life of zero or below as the sign that a shot is spent, and erase spent shots in one sweep after
 * the loop, so neither shot list shrinks while it is walked. Enemies work the same way: one whose
 * hp has run out stays in its pool until the sweep at the end.
 */
#include "sim/enemy_shots.h"

#include <algorithm>
#include <cmath>

#include <glm/geometric.hpp>

#include "asteroids/debris.h"
#include "asteroids/hits.h"
#include "sim/enemies.h"
#include "sim/weapons.h"

namespace zelvo {

void update_enemy_projectiles(EnemyProjectilePool& shots, ParticlePool& particles, float dt) {
  if (!(dt > 0.0f)) {
    return;
  }
  // A shot that hit the ship in an earlier step arrives here with life -1, so it leaves no trail
  // and the erase below drops it.
  for (EnemyProjectile& shot : shots.items) {
    move_shot(shot, dt);
    shot.life -= dt;
    if (shot.life > 0.0f) {
      ParticleSpawn trail{};
      trail.position = shot.position;
      trail.velocity = glm::vec3(0.0f);
      trail.color = glm::vec3(1.92f, 0.36f, 1.56f);
      trail.life = 0.16f;
      trail.size = 0.035f;
      trail.extra = 0.0f;
      trail.flag_a = 0;
      trail.flag_b = 0;
      particles.spawn(trail);
    }
  }
  auto& items = shots.items;
  items.erase(std::remove_if(items.begin(), items.end(),
                             [](const EnemyProjectile& s) { return s.life <= 0.0f; }),
              items.end());
}

float enemy_shot_damage(WeaponType weapon, EnemyArchetype archetype, AsteroidMaterial material) {
  const bool turret = archetype == EnemyArchetype::Turret;
  switch (weapon) {
    case WeaponType::Orbital:
      if (turret) return 2.0f;
      return material == AsteroidMaterial::Rock ? 3.0f : 1.0f;
    // Gold takes 0.075 a hit, four times what the other materials take.
    case WeaponType::Beam:
      if (turret) return 0.31f;
      return material == AsteroidMaterial::Gold ? 0.075f : 0.01875f;
    case WeaponType::Shock:
      if (turret) return 1.0f;
      return material == AsteroidMaterial::Ice ? 3.0f : 1.0f;
  }
  // A weapon value outside the table.
  return turret ? 0.0f : 1.0f;
}

std::size_t resolve_projectile_enemy_hits(std::vector<Projectile>& projectiles, EnemyPool& enemies,
                                          ParticlePool& particles, std::mt19937& rng) {
  if (projectiles.empty() || enemies.items.empty()) {
    return 0;
  }
  std::size_t kills = 0;
  for (Projectile& shot : projectiles) {
    if (!(shot.life > 0.0f)) {
      continue;
    }
    for (Enemy& enemy : enemies.items) {
      // An enemy killed earlier in this call is still in the pool; without this test a later shot
      // could hit it and count it twice.
      if (!(enemy.hp > 0.0f)) {
        continue;
      }
      const AsteroidSweptHit hit =
          swept_projectile_asteroid_hit(shot.previous_position, shot.position, enemy.position, enemy.hit_radius);
      if (!hit.hit) {
        continue;
      }
      const glm::vec3 c = enemy_material_color(enemy.material);
      enemy.hit_flash = 0.35f;
      enemy.hp -= enemy_shot_damage(shot.weapon, enemy.archetype, enemy.material);
      emit_impact_burst(particles, hit.point, c, 8, 0.45f, 0.25f, rng);
      if (enemy.hp <= 0.0f) {
        emit_impact_burst(particles, enemy.position, 1.3f * c, 24, 0.7f, 0.6f, rng);
        ++kills;
        // Pierce is spent only on a kill: a shot that leaves its target alive ends here, whatever
        // pierce it has left.
        if (spend_pierce(shot)) {
          // A piercing shot goes on to the enemies it has not tested yet.
          continue;
        }
      }
      shot.life = -1.0f;
      break;
    }
  }
  sweep_dead_enemies(enemies);
  projectiles.erase(std::remove_if(projectiles.begin(), projectiles.end(),
                                   [](const Projectile& p) { return p.life <= 0.0f; }),
                    projectiles.end());
  return kills;
}

}  // namespace zelvo
