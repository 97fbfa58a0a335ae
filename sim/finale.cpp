// The finale encounter that ends a run in victory, and the danger level.

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <vector>

#include <glm/geometric.hpp>
#include <glm/gtc/constants.hpp>
#include <spdlog/spdlog.h>

#include "asteroids/spawning.h"
#include "sim/game_simulation.h"
#include "sim/level_director.h"
#include "sim/random.h"
#include "sim/spawn_batches.h"

namespace zelvo {
namespace {

constexpr float kFinaleDistance = 15.0f;
constexpr int kFinaleRocks = 8;
// After this many completed phases the director stops and the finale begins.
constexpr std::int32_t kPhasesBeforeFinale = 9;

std::vector<glm::vec3>& finale_directions() {
  thread_local std::vector<glm::vec3> scratch;
  return scratch;
}

// Drifting fragments do not hold the finale open; anything still flying in or
// orbiting does.
bool finale_field_clear(const AsteroidPool& asteroids, const EnemyPool& enemies) {
  if (!enemies.items.empty()) return false;
  for (const AsteroidState state : asteroids.state) {
    if (state == AsteroidState::Approaching || state == AsteroidState::Orbiting) return false;
  }
  return true;
}

}  // namespace

void GameSimulation::spawn_finale_encounter() {
  // A random great circle; the eight rocks come in from evenly spaced points on it.
  const glm::vec3 a = random_unit_direction(rng);
  const glm::vec3 b = std::abs(a.y) < 0.9f ? glm::vec3(0.0f, 1.0f, 0.0f) : glm::vec3(1.0f, 0.0f, 0.0f);
  const glm::vec3 u = glm::normalize(glm::cross(a, b));
  const glm::vec3 w = glm::cross(a, u);

  std::vector<glm::vec3>& dirs = finale_directions();
  dirs.clear();
  for (int i = 0; i < kFinaleRocks; ++i) {
    const float angle = static_cast<float>(i) * glm::pi<float>() / 4.0f;
    dirs.push_back(u * std::cos(angle) + w * std::sin(angle));
  }

  asteroids.reserve(asteroids.size() + dirs.size());
  for (std::size_t i = 0; i < dirs.size(); ++i) {
    const auto material = static_cast<AsteroidMaterial>(i % 3);
    AsteroidSpec spec{};
    spec.state = AsteroidState::Approaching;
    spec.material = material;
    spec.radius = 0.602f;
    spec.direction = dirs[i];
    spec.distance = kFinaleDistance;
    spec.toughness = 2.0f;
    spec.orbit_axis = glm::vec3(0.0f);
    spec.orbit_speed = 0.0f;
    spec.may_hide_pickup = 1;
    spec.flags = 0;
    spawn_asteroid(asteroids, spec, rng);
    particles.push(detail::spawn_marker(kFinaleDistance * dirs[i], material, 1.5f, 0.6f));
  }

  spawn_enemy(EnemyArchetype::Skimmer, AsteroidMaterial::Rock);
  spawn_enemy(EnemyArchetype::Skimmer, AsteroidMaterial::Ice);
}

void GameSimulation::step_director_and_finale(float now, GameOutcome& outcome) {
  if (!finale_active) {
    update_phase(director, asteroids, enemies, particles, now, rng, ship_frame());
    if (director.phases_completed > kPhasesBeforeFinale) {
      finale_active = true;
      spawn_finale_encounter();
      set_banner("FINALE");
      banner_until = now + 4.0f;
      spdlog::info("finale begins");
    }
    // The clear test first runs in the next frame.
    return;
  }
  // A run that lost its last life this frame is a defeat, even if the field
  // was cleared in the same frame.
  if (finale_cleared || game_over) return;
  if (!finale_field_clear(asteroids, enemies)) return;
  finale_cleared = true;
  spdlog::info("finale cleared");
  outcome.run_over = true;
  outcome.victory = true;
}

void GameSimulation::update_danger(bool playing, float now) {
  DangerInputs in{};
  in.suppressed = true;
  if (playing) {
    in.approaching = count_approaching(asteroids);
    in.enemies = static_cast<std::int32_t>(enemies.items.size());
    if (finale_active) {
      in.pending_batches = 0;
      in.pressure = 1.0f;
      in.suppressed = false;
    } else {
      in.pending_batches = pending_batches(director.runtime);
      in.pressure = phase_timer_pressure(director.runtime, now);
      in.suppressed = director.runtime.between_phases;
    }
  }
  const float threat = compute_threat(in);
  if (classify_danger(danger, threat) && danger == DangerState::Danger) emit_danger_ring(particles);
}

}  // namespace zelvo
