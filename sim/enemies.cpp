#include "sim/enemies.h"

#include <algorithm>
#include <cmath>

#include <glm/geometric.hpp>

#include "asteroids/spawning.h"
#include "sim/random.h"
#include "sim/weapons.h"

namespace zelvo {

namespace {

constexpr float kTwoPi = 6.2831855f;
constexpr float kDegenerate = 1e-4f;

// Skimmers and minelayers are held at this speed whatever their velocity was.
constexpr float kSkimSpeed = 2.4f;
constexpr float kDropInterval = 1.5f;
constexpr float kDropWarningLead = 0.5f;
constexpr float kTurretFireInterval = 0.4f;
constexpr float kTurretShotSpeed = 1.6f;
constexpr float kTurretShotLife = 2.6f;

void spawn_particle(ParticlePool& particles, glm::vec3 position, glm::vec3 velocity,
                    glm::vec3 color, float life, float size, std::uint8_t flag_b = 0) {
  ParticleSpawn s{};
  s.position = position;
  s.velocity = velocity;
  s.color = color;
  s.life = life;
  s.size = size;
  s.extra = 0.0f;
  s.flag_a = 0;
  s.flag_b = flag_b;
  particles.spawn(s);
}

}  // namespace

namespace detail {
namespace {

void emit_skimmer_wisp(ParticlePool& particles, const Enemy& enemy, std::mt19937& rng) {
  const glm::vec3 c = enemy_material_color(enemy.material);
  const float speed = glm::length(enemy.velocity);
  for (int i = 0; i < 3; ++i) {
    const glm::vec3 position = enemy.position + signed_jitter_zyx(0.06f, rng);
    const float u4 = uniform_float(rng);
    const float u5 = uniform_float(rng);
    // A resting enemy has no "backwards": its wisp stands still rather than
    // dividing by a zero speed. The draws above are made either way so the
    // engine's sequence does not depend on the enemy's speed.
    glm::vec3 velocity(0.0f);
    if (speed > kDegenerate) {
      velocity = (-0.35f * (0.5f + 0.5f * u4)) * enemy.velocity / speed;
    }
    spawn_particle(particles, position, velocity, c, 0.25f * (0.7f + 0.3f * u5), 0.08f);
  }
}

void emit_mine_drop_telegraph(ParticlePool& particles, glm::vec3 point) {
  spawn_particle(particles, point, glm::vec3(0.0f), glm::vec3(4.5f, 3.2f, 0.2f), 0.5f, 0.3f, 2);
}

void tick_hunter(Enemy& enemy, const EnemyArchetypeInfo& row, ParticlePool& particles, glm::vec3 ship,
                 float dt, std::mt19937& rng) {
  const float r = glm::length(enemy.position);
  const float ship_r = glm::length(ship);
  if (r < kDegenerate || ship_r < kDegenerate) {
    return;
  }
  const glm::vec3 n = enemy.position / r;
  const glm::vec3 s = ship / ship_r;
  const glm::vec3 t = s - glm::dot(s, n) * n;
  const float t_len = glm::length(t);
  if (t_len <= kDegenerate) {
    // Straight above or opposite the ship: every great circle leads there.
    enemy.velocity = glm::vec3(0.0f);
    return;
  }
  const glm::vec3 u = t / t_len;
  const float theta = row.speed * dt / kEnemyShellRadius;
  enemy.position = kEnemyShellRadius * (n * std::cos(theta) + u * std::sin(theta));
  enemy.velocity = row.speed * u;
  if (glm::length(enemy.velocity) > kDegenerate) {
    enemy.trail_timer += dt;
    while (enemy.trail_timer >= 0.05f) {
      enemy.trail_timer -= 0.05f;
      emit_skimmer_wisp(particles, enemy, rng);
    }
  }
}

}  // namespace

TangentBasis enemy_tangent_basis(glm::vec3 p) {
  TangentBasis b{};
  b.n = p / glm::length(p);
  const glm::vec3 a = std::fabs(b.n.y) < 0.9f ? glm::vec3(0.0f, 1.0f, 0.0f) : glm::vec3(1.0f, 0.0f, 0.0f);
  b.t1 = glm::normalize(glm::cross(b.n, a));
  b.t2 = glm::cross(b.n, b.t1);
  return b;
}

void emit_enemy_spawn_flash(ParticlePool& particles, glm::vec3 position, AsteroidMaterial material) {
  if (glm::length(position) < kDegenerate) {
    return;
  }
  const TangentBasis b = enemy_tangent_basis(position);
  const glm::vec3 c = enemy_material_color(material);
  for (int i = 0; i < 8; ++i) {
    const float theta = static_cast<float>(i) * kTwoPi / 8.0f;
    const glm::vec3 p = position + 0.35f * (b.t1 * std::cos(theta) + b.t2 * std::sin(theta));
    spawn_particle(particles, p, glm::vec3(0.0f), c, 0.8f, 0.18f, 2);
  }
}

}  // namespace detail

namespace {

// Keeps a skimming enemy on the shell, moving tangentially at the skim speed.
void skim_motion(Enemy& e, float dt) {
  e.position += e.velocity * dt;
  const float r = glm::length(e.position);
  if (r > kDegenerate) {
    const glm::vec3 n = e.position / r;
    e.position = kEnemyShellRadius * n;
    e.velocity -= glm::dot(e.velocity, n) * n;
    const float v = glm::length(e.velocity);
    if (v > kDegenerate) {
      e.velocity = e.velocity / v * kSkimSpeed;
    }
  }
}

// Every 1.5 s a small gold asteroid (mine false) or a Mine (mine true) is left
// on the shell below the enemy, announced half a second ahead.
void drop_cycle(Enemy& e, AsteroidPool& asteroids, ParticlePool& particles, float dt,
                std::mt19937& rng, bool mine) {
  if (e.drop_warning_pending && e.drop_timer <= kDropWarningLead) {
    const float r = glm::length(e.position);
    if (r > kDegenerate) {
      detail::emit_mine_drop_telegraph(particles, kEnemyShellRadius * e.position / r);
    }
    e.drop_warning_pending = false;
  }
  e.drop_timer -= dt;
  if (e.drop_timer <= 0.0f) {
    // One drop per step even after a long step: the timer may stay negative.
    detail::spawn_mine_asteroid(asteroids, e.position, rng, mine);
    e.drop_warning_pending = true;
    e.drop_timer += kDropInterval;
  }
}

void tick_skimmer(Enemy& e, ParticlePool& particles, float dt, std::mt19937& rng) {
  skim_motion(e, dt);
  e.trail_timer += dt;
  while (e.trail_timer >= 0.04f) {
    e.trail_timer -= 0.04f;
    detail::emit_skimmer_wisp(particles, e, rng);
  }
}

void land_driller(Enemy& e, glm::vec3 shell_point) {
  e.velocity = glm::vec3(0.0f);
  e.landed = true;
  e.drop_warning_pending = true;
  e.position = shell_point;
  e.drop_timer = kDropInterval;
}

// Lands a descending driller whose step reached or crossed the shell.
void descend_driller(Enemy& e, float dt) {
  const glm::vec3 before = e.position;
  e.position += e.velocity * dt;
  const float r = glm::length(e.position);
  if (r <= kEnemyShellRadius && r > kDegenerate && glm::dot(before, e.position) > 0.0f) {
    land_driller(e, kEnemyShellRadius * e.position / r);
    return;
  }
  // A long step (a stall, a debugger stop) can carry the driller through the
  // shell, through the planet and out the far side, where it would fly
  // outward for ever and hold up every phase clear. Land it where it crossed,
  // along the direction it came from.
  const glm::vec3 d = e.position - before;
  const float dd = glm::dot(d, d);
  if (dd <= 0.0f) {
    return;
  }
  const float t = std::clamp(-glm::dot(before, d) / dd, 0.0f, 1.0f);
  const glm::vec3 closest = before + t * d;
  if (glm::length(closest) > kEnemyShellRadius) {
    return;
  }
  const float r_before = glm::length(before);
  if (r_before > kDegenerate) {
    land_driller(e, kEnemyShellRadius * before / r_before);
  } else if (r > kDegenerate) {
    land_driller(e, kEnemyShellRadius * e.position / r);
  }
}

void tick_driller(Enemy& e, AsteroidPool& asteroids, ParticlePool& particles, float dt,
                  std::mt19937& rng) {
  if (!e.landed) {
    descend_driller(e, dt);
  } else {
    drop_cycle(e, asteroids, particles, dt, rng, false);
  }
  const glm::vec3 c = enemy_material_color(e.material);
  spawn_particle(particles, e.position, glm::vec3(0.0f), 1.5f * c, 0.06f, 0.22f);
  e.trail_timer += dt;
  while (e.trail_timer >= 0.1f) {
    e.trail_timer -= 0.1f;
    for (int i = 0; i < 4; ++i) {
      const glm::vec3 offset = signed_jitter_zyx(0.1f, rng);
      const glm::vec3 drift = signed_jitter_zyx(0.15f, rng);
      const float u = uniform_float(rng);
      spawn_particle(particles, e.position + offset, drift, c, 0.35f * (0.7f + 0.3f * u), 0.07f);
    }
  }
}

void tick_turret(Enemy& e, EnemyProjectilePool& shots, ParticlePool& particles, float dt) {
  e.trail_timer += dt;
  e.aim += 0.55f * dt;
  e.fire_timer -= dt;
  while (e.trail_timer >= 0.05f) {
    e.trail_timer -= 0.05f;
    spawn_particle(particles, e.position, glm::vec3(0.0f), glm::vec3(3.4f, 0.5f, 0.3f), 0.06f, 0.18f);
  }
  if (e.fire_timer > 0.0f) {
    return;
  }
  if (glm::length(e.position) < kDegenerate) {
    e.fire_timer = kTurretFireInterval;
    return;
  }
  const detail::TangentBasis b = detail::enemy_tangent_basis(e.position);
  const glm::vec3 d = b.t1 * std::cos(e.aim) + b.t2 * std::sin(e.aim);
  const glm::vec3 muzzle = e.position + (e.hit_radius + 0.04f) * d;

  // The orbit rule is the player's; borrow a shot record to run it.
  Projectile orbit{};
  set_projectile_orbit_and_vel(orbit, muzzle, d, kTurretShotSpeed);
  EnemyProjectile shot{};
  shot.position = muzzle;
  shot.previous_position = muzzle;
  shot.velocity = orbit.velocity;
  shot.orbit_axis = orbit.orbit_axis;
  shot.angular_speed = orbit.angular_speed;
  shot.life = kTurretShotLife;
  shot.gravity_hold = weapon_gravity_config().turret;
  shots.items.push_back(shot);

  spawn_particle(particles, muzzle, glm::vec3(0.0f), glm::vec3(3.2f, 0.6f, 2.6f), 0.12f, 0.1f);
  // A long step fires once and adds one interval, however far below 0 it was.
  e.fire_timer += kTurretFireInterval;
}

void tick_minelayer(Enemy& e, AsteroidPool& asteroids, ParticlePool& particles, float dt,
                    std::mt19937& rng) {
  skim_motion(e, dt);
  drop_cycle(e, asteroids, particles, dt, rng, true);
  if (glm::length(e.velocity) > kDegenerate) {
    e.trail_timer += dt;
    while (e.trail_timer >= 0.04f) {
      e.trail_timer -= 0.04f;
      detail::emit_skimmer_wisp(particles, e, rng);
    }
  }
}

}  // namespace

glm::vec3 enemy_material_color(AsteroidMaterial material) {
  switch (material) {
    case AsteroidMaterial::Rock:
      return {3.8f, 1.6f, 0.3f};
    case AsteroidMaterial::Gold:
      return {4.5f, 3.2f, 0.2f};
    case AsteroidMaterial::Ice:
      return {0.6f, 2.6f, 3.2f};
  }
  return {1.0f, 1.0f, 1.0f};
}

Enemy spawn_enemy(EnemyArchetype archetype, glm::vec3 position, AsteroidMaterial material,
                  std::mt19937& rng) {
  Enemy e{};
  e.archetype = archetype;
  e.material = material;
  e.position = position;
  const EnemyArchetypeInfo* row = enemy_archetype_info(archetype);
  if (row != nullptr) {
    e.hp = row->hp;
    e.hit_radius = row->hit_radius;
    if (row->initial_motion == EnemyInitialMotion::AlongShell) {
      glm::vec3 t(0.0f, 0.0f, -1.0f);
      if (glm::length(position) > kDegenerate) {
        t = detail::enemy_tangent_basis(position).t1;
      }
      const std::uint32_t bit = static_cast<std::uint32_t>(rng()) >> 31;
      e.velocity = bit == 1 ? row->speed * t : -row->speed * t;
    } else if (row->initial_motion == EnemyInitialMotion::TowardCentre) {
      const float r = glm::length(position);
      e.velocity = r > kDegenerate ? -row->speed * position / r : glm::vec3(0.0f, -row->speed, 0.0f);
    }
  }
  const float u_phase = uniform_float(rng);
  e.phase = kTwoPi * u_phase;
  if (archetype == EnemyArchetype::Turret) {
    const float u_aim = uniform_float(rng);
    e.aim = kTwoPi * u_aim;
  } else if (archetype == EnemyArchetype::Minelayer) {
    e.drop_timer = kDropInterval;
    e.drop_warning_pending = true;
  }
  return e;
}

void enemy_spawn_flash(ParticlePool& particles, glm::vec3 position, AsteroidMaterial material) {
  detail::emit_enemy_spawn_flash(particles, position, material);
}

void update_enemies(EnemyPool& enemies, AsteroidPool& asteroids, EnemyProjectilePool& shots,
                    ParticlePool& particles, glm::vec3 ship, float dt, std::mt19937& rng) {
  if (!(dt > 0.0f)) {
    return;
  }
  // Records are neither added nor removed here. Dead records that no sweep has
  // removed yet still take their step.
  for (std::size_t k = enemies.items.size(); k-- > 0;) {
    Enemy& e = enemies.items[k];
    const EnemyArchetypeInfo* row = enemy_archetype_info(e.archetype);
    if (row == nullptr) {
      continue;
    }
    e.hit_flash = std::max(0.0f, e.hit_flash - dt);
    switch (e.archetype) {
      case EnemyArchetype::Skimmer:
        tick_skimmer(e, particles, dt, rng);
        break;
      case EnemyArchetype::Driller:
        tick_driller(e, asteroids, particles, dt, rng);
        break;
      case EnemyArchetype::Hunter:
      case EnemyArchetype::Swarmer:
        detail::tick_hunter(e, *row, particles, ship, dt, rng);
        break;
      case EnemyArchetype::Turret:
        tick_turret(e, shots, particles, dt);
        break;
      case EnemyArchetype::Minelayer:
        tick_minelayer(e, asteroids, particles, dt, rng);
        break;
    }
    // An enemy that gets inside its contact radius spends itself on the ship
    // without hurting it (only the thin ring outside is a ship hit) and scores
    // nothing.
    const glm::vec3 to_ship = e.position - ship;
    if (glm::dot(to_ship, to_ship) < row->contact_radius * row->contact_radius) {
      e.hp = -1.0f;
    }
  }
}

void sweep_dead_enemies(EnemyPool& enemies) {
  auto& items = enemies.items;
  for (std::size_t k = items.size(); k-- > 0;) {
    if (items[k].hp <= 0.0f) {
      items[k] = items.back();
      items.pop_back();
    }
  }
}

}  // namespace zelvo
