#pragma once
// Enemy shots (fired by turrets) and the player's shots against enemies.

#include <cstddef>
#include <random>
#include <vector>

#include "asteroids/asteroid_pool.h"
#include "sim/effects.h"
#include "sim/enemies.h"
#include "sim/records.h"

namespace zelvo {

// One step of every enemy shot: orbit or fly, age, trail; spent shots are
// dropped. Nothing happens when dt <= 0.
void update_enemy_projectiles(EnemyProjectilePool& shots, ParticlePool& particles, float dt);

// Damage one of the player's shots deals to an enemy: each weapon is strong
// against one material; turrets have a column of their own.
float enemy_shot_damage(WeaponType weapon, EnemyArchetype archetype, AsteroidMaterial material);

// Tests the player's shots against the enemies, applies damage, shows the hit
// and kill bursts, lets piercing shots go on, sweeps dead enemies and spent
// shots. Returns the number of enemies killed (the only enemy kills that score).
std::size_t resolve_projectile_enemy_hits(std::vector<Projectile>& projectiles, EnemyPool& enemies,
                                          ParticlePool& particles, std::mt19937& rng);

}  // namespace zelvo
