/*
 * Advances one run by a frame. While playing, tick runs tick_playing; then, in every mode, it
 * refreshes the shield cells, the danger level and the draw lists, so these see the step's final
 * state. Inside the step the ship moves first, player shots and bombs gather kills, then
 * asteroids, enemies and their shots move and may hit the ship, and only then are kills scored and
 * the director run. The ship stays fixed in render space while player.orientation turns the world,
 * so aim and muzzle must be turned by its inverse before they join the simulation.
 */
#include "sim/game_simulation.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <span>

#include <glm/geometric.hpp>
#include <glm/gtc/quaternion.hpp>
#include <glm/mat3x3.hpp>
#include <spdlog/spdlog.h>

#include "asteroids/asteroid_chunks.h"
#include "asteroids/debris.h"
#include "asteroids/hits.h"
#include "asteroids/motion.h"
#include "asteroids/spawning.h"
#include "sim/enemy_shots.h"
#include "sim/level_director.h"
#include "sim/random.h"
#include "sim/weapons.h"

namespace zelvo {
namespace {

// The ship never moves in render space: it sits on the +Y axis and treadmill() turns everything
// else beneath it.
constexpr glm::vec3 kShipRender{0.0f, kOrbitRadius, 0.0f};
constexpr int kMaxMultiplier = 8;
constexpr float kRapidCooldownFactor = 0.5f;
constexpr float kMuzzleOffset = 0.1f;
constexpr float kBombJamTime = 0.35f;
constexpr float kPopupLifetime = 1.2f;
// Kept squared so that the test needs no root: 0.06 * 0.06 = 0.0036.
constexpr float kShipShotRadiusSq = 0.0036f;
constexpr float kInvulnerabilityAfterHit = 1.5f;

// N counts the terminator, so a 96-byte banner keeps at most 95 characters and longer text is cut.
template <std::size_t N>
void copy_bounded(char (&dst)[N], const char* text) {
  if (text == nullptr) {
    dst[0] = '\0';
    return;
  }
  std::size_t n = 0;
  while (n + 1 < N && text[n] != '\0') {
    ++n;
  }
  std::memcpy(dst, text, n);
  dst[n] = '\0';
}

// Distance from the planet's centre at which an enemy of this kind appears.
float archetype_spawn_radius(EnemyArchetype archetype) {
  const EnemyArchetypeInfo* info = enemy_archetype_info(archetype);
  return info != nullptr ? info->spawn_radius : kOrbitRadius;
}

}  // namespace

void set_popup_text(PopupText& popup, const char* text) { copy_bounded(popup.text, text); }

void GameSimulation::set_banner(const char* text) { copy_bounded(banner, text); }

bool enemy_shot_touches_ship(const EnemyProjectile& shot, const glm::vec3& ship) {
  const glm::vec3 to_ship = ship - shot.position;
  if (glm::dot(to_ship, to_ship) < kShipShotRadiusSq) {
    return true;
  }
  // A fast shot can cross the ship between two frames: test its last movement.
  const glm::vec3 d = shot.position - shot.previous_position;
  const float d_sq = glm::dot(d, d);
  // A shot that hardly moved has no direction to project on, and d_sq would be a divisor near
  // zero; its end point has already failed the test above.
  if (!(d_sq > 1e-8f)) {
    return false;
  }
  // t marks the nearest point of the movement, held between its ends. A shot going from x = -0.2
  // to 0.2 past a ship at x = 0 gives 0.08 / 0.16 = 0.5, so the gap is zero and it hits although
  // both ends are 0.2 away.
  const float t = std::clamp(glm::dot(ship - shot.previous_position, d) / d_sq, 0.0f, 1.0f);
  const glm::vec3 gap = ship - (shot.previous_position + d * t);
  return glm::dot(gap, gap) < kShipShotRadiusSq;
}

float bomb_blast_intensity(const BombBlast& blast) {
  const float t = std::clamp(blast.age / kBombBlastDuration, 0.0f, 1.0f);
  if (t <= 0.0f) {
    return 0.0f;
  }
  // Rises over the first 15% of the blast and fades over the last 30%. With a duration of 0.6 s,
  // age 0.045 gives t = 0.075 and intensity 0.5, age 0.3 gives 1, and age 0.51 gives t = 0.85 and
  // 0.5 again.
  return std::min(1.0f, t / 0.15f) * std::clamp((1.0f - t) / 0.3f, 0.0f, 1.0f);
}

GameSimulation::GameSimulation() {
  projectiles.reserve(64);
  enemy_projectiles.items.reserve(128);
  asteroids.reserve(256);
  enemies.items.reserve(16);
  bomb_blasts.reserve(8);
  pickups.reserve(32);
  particles.items.reserve(kParticleCapacity);
  pickup_drops.reserve(16);
  asteroid_staging.reserve(64);
  lobe_pickup_draws.reserve(32);
  pickup_draws.reserve(32);
  enemy_draws.reserve(16);
  popups.reserve(16);
  ribbons.reserve(16);
  lights.reserve(64);
}

glm::mat4 GameSimulation::treadmill() const { return glm::mat4_cast(player.orientation); }

glm::vec3 GameSimulation::ship_position() const {
  // For a rotation the transpose is the inverse, so this undoes treadmill() for the fixed render
  // position. It relies on orientation being a unit quaternion.
  return glm::transpose(glm::mat3_cast(player.orientation)) * kShipRender;
}

ShipFrame GameSimulation::ship_frame() const {
  const glm::mat3 rt = glm::transpose(glm::mat3_cast(player.orientation));
  ShipFrame frame;
  // Heading 0 looks along -Z in render space and a quarter turn along -X; the transpose takes the
  // direction into simulation space.
  frame.forward = rt * glm::vec3(-std::sin(player.heading), 0.0f, -std::cos(player.heading));
  frame.up = rt * glm::vec3(0.0f, 1.0f, 0.0f);
  return frame;
}

void GameSimulation::reset() {
  score = 0;
  combo_timer = 0.0f;
  combo_window = 3.5f;
  multiplier = 1;
  lives = 2;

  projectiles.clear();
  enemy_projectiles.items.clear();
  asteroids.clear();
  enemies.items.clear();
  bomb_blasts.clear();
  pickups.clear();
  particles.items.clear();
  particles.cursor = 0;
  shockwaves.items.clear();
  shockwaves.cursor = 0;
  pickup_drops.clear();
  asteroid_staging.clear();
  lobe_pickup_draws.clear();
  pickup_draws.clear();
  enemy_draws.clear();
  popups.clear();

  director = LevelDirector{};

  danger = DangerState::Quiet;
  banner[0] = '\0';
  player = Player{};
  bombs = 2;
  finale_active = false;
  finale_cleared = false;
  game_over = false;
  weapon = WeaponType::Orbital;
  aim_point = kShipRender;
  banner_until = 0.0f;
  game_over_delay = 0.0f;
  bomb_jam_until = 0.0f;
  fire_cooldown = 0.0f;
  rapid_remaining = 0.0f;
  run_time = 0.0f;

  // Opening field: five asteroids on the shell about 69 degrees from the ship,
  // one in each fifth of the azimuth, materials shuffled.
  std::array<AsteroidMaterial, 5> materials{AsteroidMaterial::Rock, AsteroidMaterial::Gold, AsteroidMaterial::Ice,
                                            AsteroidMaterial::Rock, AsteroidMaterial::Gold};
  shuffle_in_place(std::span<AsteroidMaterial>(materials), rng);
  for (std::size_t i = 0; i < materials.size(); ++i) {
    const float u1 = uniform_float(rng);
    const float u2 = uniform_float(rng);
    const float polar = 1.2f + (0.3f * u1 - 0.15f);
    // Each fifth is 2*pi/5 = 1.2566 rad wide. The rock starts from its middle and strays by at
    // most 0.5027 either way, 80% of the fifth in all, so neighbours stay at least 0.25 rad of
    // azimuth apart.
    const float azimuth = (static_cast<float>(i) + 0.5f) * 1.2566371f + (1.0053097f * u2 - 0.5026548f);
    AsteroidSpec spec{};
    spec.state = AsteroidState::Orbiting;
    spec.material = materials[i];
    spec.radius = 0.26f;
    spec.direction = glm::vec3(std::cos(azimuth) * std::sin(polar), std::cos(polar), std::sin(azimuth) * std::sin(polar));
    spec.distance = 15.0f;
    spec.toughness = 1.0f;
    spec.orbit_axis = glm::vec3(0.0f);
    spec.orbit_speed = 0.0f;
    spec.may_hide_pickup = 0;
    spec.flags = 0;
    spawn_asteroid(asteroids, spec, rng);
  }
}

GameOutcome GameSimulation::tick(const TickInputs& in) {
  fire_cooldown = std::max(0.0f, fire_cooldown - in.dt);
  GameOutcome outcome{};
  const float step_dt = in.paused ? 0.0f : in.dt;
  if (in.playing) {
    tick_playing(in, step_dt, outcome);
  }
  if (game_over && !in.paused) {
    game_over_delay += in.dt;
    if (game_over_delay >= kGameOverDelay) {
      outcome.run_over = true;
    }
  }
  active_cells = shield_cells.update(in.time, treadmill());
  update_danger(in.playing, in.time);
  rebuild_draw_lists(in.playing);
  return outcome;
}

void GameSimulation::tick_playing(const TickInputs& in, float dt, GameOutcome& outcome) {
  // A lost run is frozen. A paused frame is skipped whole: the shell still
  // reports fire and bomb while paused, and they must not act.
  if (game_over || in.paused) {
    return;
  }

  run_time += dt;
  player.update(dt, in.input);

  // Fire gate.
  if (in.fire && fire_cooldown <= 0.0f) {
    const WeaponDef* def = weapon_def(weapon);
    if (no_weapon_cooldown) {
      fire_cooldown = 0.0f;
    } else {
      const float interval = def != nullptr ? def->fire_interval : 0.0f;
      fire_cooldown = interval * (rapid_remaining > 0.0f ? kRapidCooldownFactor : 1.0f);
    }
    const glm::vec3 d = in.aim_point - kShipRender;
    const float d_len = glm::length(d);
    // An aim point on the ship itself gives no direction, so the shot follows the heading, as
    // forward does in ship_frame.
    const glm::vec3 dir = d_len > 1e-4f ? d / d_len
                                        : glm::vec3(-std::sin(player.heading), 0.0f, -std::cos(player.heading));
    const glm::vec3 muzzle = kShipRender + kMuzzleOffset * dir;
    fire_active_weapon(muzzle, dir);
  }

  // Bomb.
  if (in.bomb) {
    if (bombs > 0) {
      // The centre is stored in simulation space, so the blast stays where it went off while the
      // ship flies on.
      bomb_blasts.push_back(BombBlast{ship_position(), 0.0f});
      bombs -= 1;
    } else {
      bomb_jam_until = in.time + kBombJamTime;
    }
  }

  step_player_projectiles(projectiles, dt);
  // Must be emptied before the hit passes: asteroid hits and bomb blasts both receive this list,
  // and the loop after them turns its entries into pickups.
  pickup_drops.clear();
  emit_projectile_trails(projectiles, particles, dt, rng);

  // Hits.
  const float heat_cap = rapid_remaining > 0.0f ? 5.0f : 3.0f;
  std::size_t kills = resolve_projectile_asteroid_hits(projectiles, asteroids, particles, shockwaves, rng,
                                                       asteroid_staging, pickup_drops, heat_cap,
                                                       asteroids_invulnerable);
  kills += resolve_projectile_enemy_hits(projectiles, enemies, particles, rng);

  // Bomb blasts sweep a growing cap of the shell: the chord of an angle that
  // grows from 0 to 1 radian over the blast's life.
  if (dt > 0.0f) {
    for (BombBlast& blast : bomb_blasts) {
      blast.age += dt;
      const float t = std::clamp(blast.age / kBombBlastDuration, 0.0f, 1.0f);
      // At an orbit radius of 2.48 the reach is 1.23 at t = 0.5 and 2.38 at t = 1.
      const float radius = 2.0f * glm::length(blast.position) * std::sin(0.5f * t);
      kills += kill_asteroids_in_radius(asteroids, particles, shockwaves, blast.position, radius, rng,
                                        asteroid_staging, pickup_drops);
    }
    // Erased only after the sweep, so a blast whose last step overshoots the duration still acts
    // once at its full radius.
    std::erase_if(bomb_blasts, [](const BombBlast& b) { return b.age >= kBombBlastDuration; });
  }

  for (const PickupSpawn& drop : pickup_drops) {
    spawn_pickup(pickups, drop, rng);
  }
  update_pickups(pickups, dt);
  collect_pickups();

  if (dt > 0.0f) {
    std::size_t i = 0;
    while (i < popups.size()) {
      popups[i].age += dt;
      if (popups[i].age >= kPopupLifetime) {
        // The last popup fills the gap and i stays put, so the moved one is aged in this same
        // pass. The order of popups is not kept.
        popups[i] = popups.back();
        popups.pop_back();
        continue;
      }
      ++i;
    }
  }

  rapid_remaining = std::max(0.0f, rapid_remaining - dt);

  // Taken once after the ship has moved, so asteroids, enemies, the shot test and the contact test
  // all work with the same point, even if a hit recoils the player in between.
  const glm::vec3 ship = ship_position();
  update_asteroids(asteroids, dt, rng, ship);
  emit_fragment_trails(asteroids, particles, dt, rng);
  emit_homing_chips(asteroids, particles, dt, rng);

  update_enemies(enemies, asteroids, enemy_projectiles, particles, ship, dt, rng);
  update_enemy_projectiles(enemy_projectiles, particles, dt);

  // At most one enemy shot reaches the ship per step; it is consumed even when
  // the ship is shielded.
  for (EnemyProjectile& shot : enemy_projectiles.items) {
    // A consumed shot lingers until the next update_enemy_projectiles with dt > 0, so a step of
    // zero length could otherwise let it hit again.
    if (!(shot.life > 0.0f)) {
      continue;
    }
    if (!enemy_shot_touches_ship(shot, ship)) {
      continue;
    }
    shot.life = -1.0f;
    const glm::vec3 p = shot.position;
    const glm::vec3 to_ship = ship - p;
    const float dist = glm::length(to_ship);
    const glm::vec3 normal = dist > 1e-4f ? to_ship / dist : glm::vec3(1.0f, 0.0f, 0.0f);
    apply_ship_hit(p, normal, kEnemyShotHitBurst);
    break;
  }

  resolve_ship_contact(ship);

  // Kills made in the same step as a ship hit count at the multiplier the hit left.
  score_kills(kills, dt);
  if (dt > 0.0f) {
    age_effects(particles, shockwaves, dt);
  }

  // Runs last so that a life lost in this step has already set game_over when the finale tests for
  // victory.
  step_director_and_finale(in.time, outcome);
}

// Each kill is paid at the current multiplier, which then rises: three kills starting from 1 pay
// 100 + 200 + 300 and leave it at 4. Once it reaches 8, each kill pays 800.
void GameSimulation::score_kills(std::size_t kills, float dt) {
  for (std::size_t k = 0; k < kills; ++k) {
    score += 100u * static_cast<std::uint64_t>(multiplier);
    if (multiplier < kMaxMultiplier) {
      multiplier += 1;
    }
  }
  if (kills > 0) {
    combo_timer = combo_window;
  }
  // At multiplier 1 there is no combo to lose, so the timer rests. After a kill the window
  // refilled above already loses this step's dt.
  if (dt > 0.0f && multiplier != 1) {
    combo_timer -= dt;
    if (combo_timer <= 0.0f) {
      multiplier = 1;
      combo_timer = 0.0f;
    }
  }
}

void GameSimulation::apply_ship_hit(const glm::vec3& hit_point, const glm::vec3& normal,
                                    const ShipHitBurst& unshielded_burst) {
  if (player.invulnerability > 0.0f || player.dashing) {
    emit_impact_burst(particles, hit_point, glm::vec3(2.4f, 1.6f, 0.9f), 6, 0.45f, 0.22f, rng);
    return;
  }
  player.apply_contact_recoil(normal);
  emit_impact_burst(particles, hit_point, unshielded_burst.color, unshielded_burst.count, unshielded_burst.speed,
                    unshielded_burst.life, rng);
  // Set at once so that a second hit in the same step, such as a contact after a shot, takes the
  // spark branch above and costs no further life.
  player.invulnerability = kInvulnerabilityAfterHit;
  multiplier = 1;
  combo_timer = 0.0f;
  if (lives > 1) {
    lives -= 1;
    return;
  }
  lives = 0;
  if (game_over) {
    return;
  }
  spdlog::info("game over");
  game_over = true;
  game_over_delay = 0.0f;
  const glm::vec3 ship = ship_position();
  emit_kill_burst(particles, ship, AsteroidMaterial::Rock, 0.645f, rng);
  emit_impact_burst(particles, ship, glm::vec3(6.0f, 4.2f, 2.6f), 28, 1.1f, 0.65f, rng);
}

void GameSimulation::fire_active_weapon(const glm::vec3& origin, const glm::vec3& dir) {
  const glm::mat3 rt = glm::transpose(glm::mat3_cast(player.orientation));
  // A rotation keeps lengths, so length(origin) below is also the distance of p from the planet's
  // centre.
  const glm::vec3 p = rt * origin;
  const glm::vec3 d = rt * dir;
  const bool rapid = rapid_remaining > 0.0f;
  const WeaponDef* def = weapon_def(weapon);
  if (def == nullptr) {
    return;
  }

  Projectile shot{};
  shot.weapon = weapon;
  shot.position = p;
  shot.previous_position = p;

  switch (weapon) {
    case WeaponType::Orbital: {
      const auto live = std::count_if(projectiles.begin(), projectiles.end(),
                                      [](const Projectile& q) { return q.weapon == WeaponType::Orbital; });
      const std::int32_t cap = def->max_live + (rapid ? def->rapid_extra_live : 0);
      if (live >= cap && !no_weapon_cooldown) {
        return;
      }
      // The floor of 1.4 holds until radius times the length of player.velocity passes 0.9; a
      // product of 2 gives 2.5, so a faster ship fires faster shots.
      const float speed = std::max(1.4f, glm::length(origin) * glm::length(player.velocity) + 0.5f);
      shot.life = def->lifetime * (rapid ? def->rapid_life_factor : 1.0f);
      shot.pierce = 0;
      shot.gravity_hold = gravity_hold_for(WeaponType::Orbital);
      set_projectile_orbit_and_vel(shot, p, d, speed);
      projectiles.push_back(shot);
      return;
    }
    case WeaponType::Beam: {
      const float u1 = uniform_float(rng);
      const float u2 = uniform_float(rng);
      const float u3 = uniform_float(rng);
      shot.life = def->lifetime;
      shot.pierce = static_cast<std::int8_t>(def->pierce + (rapid ? def->rapid_extra_pierce : 0));
      shot.gravity_hold = gravity_hold_for(WeaponType::Beam);
      set_projectile_orbit_and_vel(shot, p, d, def->speed);
      // Up to 0.4 of scatter per axis, added last so that the orbit above is still set up from the
      // exact aim.
      shot.velocity += 0.4f * glm::vec3(2.0f * u1 - 1.0f, 2.0f * u2 - 1.0f, 2.0f * u3 - 1.0f);
      projectiles.push_back(shot);
      return;
    }
    case WeaponType::Shock: {
      const glm::vec3 axis = p / glm::length(p);
      for (int i = -2; i <= 2; ++i) {
        // The axis points straight out from the planet's centre, so turning about it fans the
        // shots along the surface, at -36, -18, 0, 18 and 36 degrees from the aim.
        const glm::vec3 di = rotate_about_axis(d, axis, static_cast<float>(i) * 0.31415927f);
        Projectile s = shot;
        s.life = def->lifetime;
        s.pierce = 0;
        s.gravity_hold = gravity_hold_for(WeaponType::Shock);
        set_projectile_orbit_and_vel(s, p, di, def->speed);
        projectiles.push_back(s);
      }
      return;
    }
  }
}

void GameSimulation::collect_pickups() {
  const glm::vec3 s = ship_position();
  std::size_t i = 0;
  while (i < pickups.size()) {
    const glm::vec3 gap = pickups.positions[i] - s;
    // A pickup younger than the delay cannot be taken, even when it appears on top of the ship.
    if (pickups.ages[i] < kPickupCollectDelay || glm::dot(gap, gap) > kPickupCollectDistanceSq) {
      ++i;
      continue;
    }
    PopupText popup{};
    popup.position = pickups.positions[i];
    popup.age = 0.0f;
    switch (pickups.kinds[i]) {
      case PickupKind::Bomb:
        bombs = std::min(bombs + 1, kMaxBombs);
        popup.color = glm::vec3(1.0f, 0.78f, 0.3f);
        set_popup_text(popup, "BOMB +1");
        popups.push_back(popup);
        break;
      case PickupKind::Rapid: {
        // Sets the time rather than adding to it, so a second pickup restarts the duration and
        // never stacks.
        rapid_remaining = kRapidFireDuration;
        popup.color = glm::vec3(0.45f, 0.95f, 1.0f);
        char text[32];
        std::snprintf(text, sizeof text, "RAPID +%.0fs", static_cast<double>(kRapidFireDuration));
        set_popup_text(popup, text);
        popups.push_back(popup);
        break;
      }
    }
    // Another pickup now sits in slot i, so i must not advance or that one would go untested.
    pickups.swap_pop(i);
  }
}

void GameSimulation::spawn_enemy(EnemyArchetype archetype, AsteroidMaterial material) {
  const glm::vec3 direction = random_unit_direction(rng);
  const glm::vec3 position = direction * archetype_spawn_radius(archetype);
  // The qualifier is needed: inside the class the plain name finds this member, not the free
  // function that builds the Enemy.
  const Enemy enemy = zelvo::spawn_enemy(archetype, position, material, rng);
  enemy_spawn_flash(particles, enemy.position, enemy.material);
  enemies.items.push_back(enemy);
}

void GameSimulation::dev_spawn_asteroid(AsteroidMaterial material, const char* name) {
  spawn_pattern(asteroids, WavePattern::UniformSphere, 1, 0.26f, material, 15.0f, rng);
  spdlog::info("spawned {} asteroid, total {}", name != nullptr ? name : "", asteroids.size());
}

}  // namespace zelvo
