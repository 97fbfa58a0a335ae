#pragma once

#include <cstdint>
#include <random>
#include <vector>

#include <glm/mat4x4.hpp>
#include <glm/vec3.hpp>

#include "sim/danger.h"
#include "sim/enemies.h"
#include "sim/level_director.h"
#include "sim/pickups.h"
#include "sim/player.h"
#include "asteroids/asteroid_pool.h"
#include "sim/effects.h"
#include "sim/records.h"
#include "sim/render_scene.h"
#include "sim/shield_cells.h"
#include "sim/tick_inputs.h"

namespace zelvo {

// One detonated bomb whose blast is still sweeping the shell.
struct BombBlast {
  glm::vec3 position{0.0f};  // simulation space, the ship at detonation
  float age = 0.0f;
};

// The burst an unshielded ship hit shows; contacts and enemy shots differ.
struct ShipHitBurst {
  glm::vec3 color{0.0f};
  int count = 0;
  float speed = 0.0f;
  float life = 0.0f;
};

inline constexpr ShipHitBurst kEnemyShotHitBurst{{3.2f, 0.6f, 2.6f}, 12, 0.55f, 0.32f};

inline constexpr float kBombBlastDuration = 0.6f;
inline constexpr float kGameOverDelay = 1.8f;

// The complete state of one run, advanced once per frame by tick().
struct GameSimulation {
  Player player{};
  ShieldCellHistory shield_cells{};
  std::vector<Projectile> projectiles;
  EnemyProjectilePool enemy_projectiles{};
  AsteroidPool asteroids{};
  EnemyPool enemies{};
  std::vector<BombBlast> bomb_blasts;
  PickupPool pickups{};
  ParticlePool particles{};
  ShockwavePool shockwaves{};
  LevelDirector director{};
  std::vector<PickupSpawn> pickup_drops;
  AsteroidPool asteroid_staging{};
  std::vector<PickupRender> lobe_pickup_draws;
  std::vector<PickupRender> pickup_draws;
  std::vector<EnemyRender> enemy_draws;
  std::vector<PopupText> popups;
  std::vector<Ribbon> ribbons;
  std::vector<glm::vec3> threat_positions;
  // Rebuilt by build_render_scene, which is logically const.
  mutable std::vector<SceneLight> lights;
  mutable float last_light_warning = -10.0f;
  ActiveCellsPacket active_cells{};
  glm::vec3 aim_point{0.0f, kOrbitRadius, 0.0f};  // render space, written by the shell
  std::mt19937 rng{std::random_device{"default"}()};  // never reseeded: runs differ
  WeaponType weapon{};
  std::uint64_t score = 0;
  std::int32_t multiplier = 1;
  float combo_timer = 0.0f;
  float combo_window = 3.5f;
  std::int32_t lives = 2;
  bool game_over = false;
  bool asteroids_invulnerable = false;  // developer switch, kept across runs
  bool no_weapon_cooldown = false;  // developer switch, kept across runs
  bool finale_active = false;
  bool finale_cleared = false;
  std::int32_t bombs = 2;
  float bomb_jam_until = 0.0f;
  float fire_cooldown = 0.0f;
  float rapid_remaining = 0.0f;
  float run_time = 0.0f;
  float banner_until = 0.0f;
  float game_over_delay = 0.0f;
  char banner[96] = {};
  DangerState danger = DangerState::Quiet;

  GameSimulation();

  void reset();
  GameOutcome tick(const TickInputs& in);
  RenderScene build_render_scene(float time, bool overlays) const;

  // One enemy at a random point at its archetype's spawn radius.
  void spawn_enemy(EnemyArchetype archetype, AsteroidMaterial material);
  // One approaching asteroid for a developer key; logs the new pool size.
  void dev_spawn_asteroid(AsteroidMaterial material, const char* name);

  // The playing step and its parts.
  void tick_playing(const TickInputs& in, float dt, GameOutcome& outcome);
  void fire_active_weapon(const glm::vec3& origin, const glm::vec3& dir);
  void collect_pickups();
  void resolve_ship_contact(const glm::vec3& ship);
  void spawn_finale_encounter();
  // Level director or finale, the last step of the playing step.
  void step_director_and_finale(float now, GameOutcome& outcome);
  // Danger level, once per tick in every mode.
  void update_danger(bool playing, float now);
  // Scores `kills` at the running multiplier, then runs the combo timer down by dt.
  void score_kills(std::size_t kills, float dt);
  // The ship hit rule: shield check, recoil, invulnerability, lives, game over.
  void apply_ship_hit(const glm::vec3& hit_point, const glm::vec3& normal, const ShipHitBurst& unshielded_burst);

  // Derived views of the ship.
  glm::mat4 treadmill() const;  // R: simulation space -> render space
  glm::vec3 ship_position() const;  // R^T * (0, 2.48, 0)
  ShipFrame ship_frame() const;

  // Bounded, terminated copy into the banner.
  void set_banner(const char* text);

  // Rebuilds threat_positions, pickup_draws, lobe_pickup_draws, enemy_draws and ribbons.
  void rebuild_draw_lists(bool playing);
};

// Bounded, terminated copy of `text` into a popup label.
void set_popup_text(PopupText& popup, const char* text);

// Whether an enemy shot's position, or its last movement, comes within 0.06
// of the ship.
bool enemy_shot_touches_ship(const EnemyProjectile& shot, const glm::vec3& ship);

// Ring intensity of a bomb blast: 0 before it starts and once it has faded.
float bomb_blast_intensity(const BombBlast& blast);

}  // namespace zelvo
