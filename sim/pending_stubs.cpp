// TEMPORARY: placeholders for simulation steps whose real code is still being
// written. Each block names the module that replaces it; the commit that lands
// the real definition deletes the block here (a duplicate is a link error).

#include "sim/asteroid_field_shim.h"
#include "sim/game_simulation.h"

namespace zelvo {

// ---- enemies, enemy shots, ship contact, shield cells -------------------------
std::size_t resolve_projectile_enemy_hits(std::vector<Projectile>&, EnemyPool&, ParticlePool&, std::mt19937&) {
  return 0;
}
void update_enemies(EnemyPool&, AsteroidPool&, EnemyProjectilePool&, ParticlePool&, glm::vec3, float,
                    std::mt19937&) {}
void update_enemy_projectiles(EnemyProjectilePool&, ParticlePool&, float) {}
Enemy spawn_enemy(EnemyArchetype archetype, glm::vec3 position, AsteroidMaterial material, std::mt19937&) {
  Enemy e{};
  e.archetype = archetype;
  e.material = material;
  e.position = position;
  return e;
}
void enemy_spawn_flash(ParticlePool&, glm::vec3, AsteroidMaterial) {}
void GameSimulation::resolve_ship_contact(const glm::vec3&) {}
ShieldCellHistory::ShieldCellHistory() = default;
ActiveCellsPacket ShieldCellHistory::update(float, const glm::mat4&) { return {}; }

// ---- level director, finale, danger level --------------------------------------
void GameSimulation::step_director_and_finale(float, GameOutcome&) {}
void GameSimulation::update_danger(bool, float) {}
void GameSimulation::spawn_finale_encounter() {}
void spawn_pattern(AsteroidPool&, WavePattern, int, float, AsteroidMaterial, float, std::mt19937&) {}

}  // namespace zelvo

namespace zelvo {

// ---- asteroid field (see sim/asteroid_field_shim.h) -----------------------------
std::size_t resolve_projectile_asteroid_hits(std::vector<Projectile>&, AsteroidPool&, ParticlePool&, ShockwavePool&,
                                             std::mt19937&, AsteroidPool&, std::vector<PickupSpawn>&, float, bool) {
  return 0;
}
std::size_t kill_asteroids_in_radius(AsteroidPool&, ParticlePool&, ShockwavePool&, glm::vec3, float, std::mt19937&,
                                     AsteroidPool&, std::vector<PickupSpawn>&) {
  return 0;
}

}  // namespace zelvo
