// Per-frame costs of the shield cells and the enemy step: the shield update runs
// every frame in every mode, the enemy step every playing frame.

#include <random>

#include <benchmark/benchmark.h>
#include <glm/geometric.hpp>
#include <glm/gtc/matrix_transform.hpp>

#include "asteroids/asteroid_pool.h"
#include "sim/effects.h"
#include "sim/enemies.h"
#include "sim/shield_cells.h"

namespace {

void BM_ShieldCellUpdate(benchmark::State& state) {
  zelvo::ShieldCellHistory history;
  float now = 0.0f;
  for (auto _ : state) {
    now += 1.0f / 60.0f;
    // The ship sweeps across the shell so the recent list stays full.
    const glm::mat4 r = glm::rotate(glm::mat4(1.0f), now * 2.0f, glm::vec3(1.0f, 0.0f, 0.0f));
    benchmark::DoNotOptimize(history.update(now, r));
  }
}
BENCHMARK(BM_ShieldCellUpdate);

// A full pool of 16 enemies (the reserved capacity), every kind, for one frame.
void BM_UpdateEnemies(benchmark::State& state) {
  std::mt19937 rng(7u);
  zelvo::EnemyPool enemies;
  for (int i = 0; i < 16; ++i) {
    const auto kind = static_cast<zelvo::EnemyArchetype>(i % 6);
    const glm::vec3 p = 2.48f * glm::normalize(glm::vec3(static_cast<float>(i) - 7.5f, -1.0f, 3.0f));
    enemies.items.push_back(zelvo::spawn_enemy(kind, p, zelvo::AsteroidMaterial::Rock, rng));
  }
  zelvo::AsteroidPool asteroids;
  zelvo::EnemyProjectilePool shots;
  zelvo::ParticlePool particles;
  const glm::vec3 ship(0.0f, 2.48f, 0.0f);
  for (auto _ : state) {
    zelvo::update_enemies(enemies, asteroids, shots, particles, ship, 1.0f / 60.0f, rng);
    for (zelvo::Enemy& e : enemies.items) e.hp = 10.0f;  // keep every enemy in play
    if (shots.items.size() > 128) shots.items.clear();
    if (asteroids.size() > 64) asteroids.clear();
  }
}
BENCHMARK(BM_UpdateEnemies);

}  // namespace
