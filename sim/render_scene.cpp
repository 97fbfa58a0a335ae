/*
 * Turns simulation state into what the renderer reads for a frame, in two stages.
 * rebuild_draw_lists fills the threat, pickup, enemy and ribbon lists; build_render_scene then
 * collects lights and returns a RenderScene whose views point into those lists and into the
 * simulation's own containers. The second stage shows whatever the lists last held, so they have
 * to be rebuilt first. Ribbon points and light positions are rotated into render space here, while
 * the pickup and enemy records stay in simulation space.
 */
#include <algorithm>
#include <cmath>

#include <glm/geometric.hpp>
#include <glm/gtc/quaternion.hpp>
#include <spdlog/spdlog.h>

#include "sim/game_simulation.h"

namespace zelvo {
namespace {

constexpr float kTenDegrees = 0.17453292f;  // pi / 18, correctly rounded

glm::vec3 material_color(AsteroidMaterial m) {
  switch (m) {
    case AsteroidMaterial::Rock: return {3.8f, 1.6f, 0.3f};
    case AsteroidMaterial::Gold: return {4.5f, 3.2f, 0.2f};
    case AsteroidMaterial::Ice: return {0.6f, 2.6f, 3.2f};
  }
  return {1.0f, 1.0f, 1.0f};
}

// A Turret keeps one colour whatever its material; the rest follow the material stored on the
// enemy itself, not the default in the archetype table.
glm::vec3 enemy_color(const Enemy& e) {
  if (e.archetype == EnemyArchetype::Turret) {
    return {3.6f, 0.45f, 0.3f};
  }
  return material_color(e.material);
}

// Fade in over 0.25 s, out over the last 0.85 s of a pickup's 12 s life.
float pickup_fade(float age) {
  float fade = std::clamp(4.0f * age, 0.0f, 1.0f);
  if (age > 11.15f) {
    // At 11.575 s the factor is 1 - 0.425 / 0.85 = 0.5. The max holds it at 0 from 12 s on, where
    // it would otherwise turn negative.
    fade *= std::max(0.0f, 1.0f - (age - 11.15f) / 0.85f);
  }
  return fade;
}

struct ShotLightStyle {
  float radius;
  glm::vec3 color;
};

ShotLightStyle shot_light(WeaponType weapon) {
  switch (weapon) {
    case WeaponType::Orbital: return {0.55f, {3.0f, 1.4f, 0.45f}};
    case WeaponType::Beam: return {0.35f, {3.5f, 1.4f, 0.3f}};
    case WeaponType::Shock: return {0.45f, {0.5f, 2.4f, 3.2f}};
  }
  return {1.0f, {1.0f, 1.0f, 1.0f}};
}

}  // namespace

// Threats and pickup beacons are produced only while playing; the pickup, enemy and blast ring
// lists are refilled in either case.
void GameSimulation::rebuild_draw_lists(bool playing) {
  threat_positions.clear();
  if (playing) {
    for (std::size_t i = 0; i < asteroids.size(); ++i) {
      if (asteroids.state[i] != AsteroidState::Drifting) {
        threat_positions.push_back(asteroids.position[i]);
      }
    }
    for (const Enemy& e : enemies.items) {
      threat_positions.push_back(e.position);
    }
  }

  pickup_draws.clear();
  for (std::size_t i = 0; i < pickups.size(); ++i) {
    PickupRender r{};
    r.position = pickups.positions[i];
    r.color = pickup_color(pickups.kinds[i]);
    r.seed = pickups.seeds[i];
    r.fade = pickup_fade(pickups.ages[i]);
    // Free pickups are drawn unrotated, unlike the ones sitting in asteroid lobes below, which
    // turn with their asteroid.
    r.rotation = glm::mat3(1.0f);
    r.rapid = pickups.kinds[i] == PickupKind::Rapid;
    pickup_draws.push_back(r);
  }

  lobe_pickup_draws.clear();
  for (std::size_t i = 0; i < asteroids.size(); ++i) {
    const glm::quat& q = asteroids.orientation[i];
    for (const AsteroidLobe& lobe : asteroids.lobes[i]) {
      for (const HiddenPickup& hidden : lobe.hidden_pickups) {
        if (!hidden.exposed) {
          continue;
        }
        PickupRender r{};
        // Lobe offset and exposed position are both in the asteroid's own frame, so they are
        // summed and rotated together before the asteroid's position is added.
        r.position = asteroids.position[i] + q * (lobe.offset + hidden.exposed_position);
        r.color = pickup_color(hidden.kind);
        r.seed = hidden.phase;
        r.fade = 1.0f;
        r.rotation = glm::mat3_cast(q);
        r.rapid = hidden.kind == PickupKind::Rapid;
        lobe_pickup_draws.push_back(r);
      }
    }
  }

  enemy_draws.clear();
  for (const Enemy& e : enemies.items) {
    EnemyRender r{};
    r.position = e.position;
    r.color = enemy_color(e);
    r.hit_radius = e.hit_radius;
    r.phase = e.phase;
    r.hit_flash = e.hit_flash;
    r.archetype = e.archetype;
    enemy_draws.push_back(r);
  }

  ribbons.clear();
  const glm::mat3 rot = glm::mat3_cast(player.orientation);
  for (const BombBlast& blast : bomb_blasts) {
    const float plen = glm::length(blast.position);
    // A blast at the origin has no direction, and the division by plen below would give unusable
    // values.
    if (plen < 1e-4f) {
      continue;
    }
    // The clamped progress doubles as an angle in radians: halfway through its duration the ring
    // stands 0.5 rad from the blast point, and at the end 1 rad, about 57 degrees.
    const float t = std::clamp(blast.age / kBombBlastDuration, 0.0f, 1.0f);
    if (t <= 0.0f) {
      continue;
    }
    const float intensity = bomb_blast_intensity(blast);
    if (intensity <= 0.0f) {
      continue;
    }
    // The edge of the blast's kill area: the circle at angle t from the blast
    // point on the sphere through it.
    const glm::vec3 n = blast.position / plen;
    // The circle lies in a plane plen * cos(t) along n. With plen 2 and t 0.5 the centre is at
    // 1.755 and the radius is 0.959, which puts the points back at distance 2 from the origin.
    const glm::vec3 centre = rot * (n * plen * std::cos(t));
    const float radius = plen * std::sin(t);
    const glm::vec3 axis = glm::normalize(rot * n);
    // The cross product with a parallel vector is zero and cannot be normalised, so X replaces Y
    // as the reference once the axis comes close to Y.
    const glm::vec3 ref = std::abs(axis.y) < 0.9f ? glm::vec3(0.0f, 1.0f, 0.0f) : glm::vec3(1.0f, 0.0f, 0.0f);
    const glm::vec3 u = glm::normalize(glm::cross(axis, ref));
    const glm::vec3 v = glm::cross(axis, u);
    Ribbon& ring = ribbons.emplace_back();
    // Point 36 is at 360 degrees and falls on point 0 again, which gives 37 points for 36
    // segments; Ribbon::kMaxPoints leaves room for them.
    for (int k = 0; k <= 36; ++k) {
      const float a = static_cast<float>(k) * kTenDegrees;
      ring.points[k] = centre + radius * (std::cos(a) * u + std::sin(a) * v);
    }
    ring.count = 37;
    ring.color = glm::vec3(0.3f, 5.0f, 1.2f);
    ring.thickness = 0.05f;
    ring.intensity = intensity;
    ring.closed = true;
  }
  if (playing) {
    for (std::size_t i = 0; i < pickups.size(); ++i) {
      const float fade = pickup_fade(pickups.ages[i]);
      // The fade is 0 at age 0 and again from 12 s on, so no beacon is made for a pickup that
      // cannot be seen.
      if (fade <= 0.0f) {
        continue;
      }
      const glm::vec3 p = pickups.positions[i];
      const float plen = glm::length(p);
      if (plen < 1e-4f) {
        continue;
      }
      const glm::vec3 n = p / plen;
      // The beacon is a straight radial line from distance 1.65 to twice the pickup's distance. A
      // pickup at 2.48 gets a line from 1.65 to 4.96 in ten steps of 0.331.
      const glm::vec3 s = rot * (1.65f * n);
      const glm::vec3 e = rot * ((2.0f * plen) * n);
      Ribbon& beacon = ribbons.emplace_back();
      for (int k = 0; k <= 10; ++k) {
        beacon.points[k] = s + (e - s) * static_cast<float>(k) / 10.0f;
      }
      beacon.count = 11;
      beacon.color = pickup_color(pickups.kinds[i]);
      beacon.thickness = 0.07f;
      beacon.intensity = 2.5f * fade;
      beacon.wobble_amplitude = 0.04f;
      beacon.wobble_frequency = 3.0f;
      beacon.wobble_seed = pickups.seeds[i];
      beacon.closed = false;
    }
  }
}

// Although const, this rewrites the lights member, so a second call replaces the lights that an
// earlier scene's view refers to. The views copy nothing; the simulation has to outlive the scene.
RenderScene GameSimulation::build_render_scene(float time, bool overlays) const {
  const glm::mat4 r4 = treadmill();
  const glm::mat3 rot = glm::mat3_cast(player.orientation);

  lights.clear();
  const auto add = [this](const glm::vec3& position, float radius, const glm::vec3& color, float intensity) {
    // Lights past the cap are dropped without notice, so the order of the calls below is the
    // priority: dash, player shots, enemy shots, bomb blasts, then shockwaves.
    if (lights.size() < kMaxSceneLights) {
      lights.push_back(SceneLight{position, radius, color, intensity});
    }
  };

  if (player.dashing) {
    add(glm::vec3(0.0f, kOrbitRadius, 0.0f), 0.9f, glm::vec3(3.8f, 1.8f, 0.6f), 1.0f);
  }
  for (const Projectile& p : projectiles) {
    if (p.life > 0.0f) {
      const ShotLightStyle style = shot_light(p.weapon);
      add(rot * p.position, style.radius, style.color, 0.6f);
    }
  }
  for (const EnemyProjectile& s : enemy_projectiles.items) {
    if (s.life > 0.0f) {
      // Dims slightly as the shot runs out: 0.5 at 2.6 s or more left, 0.425 at 1.3 s, and close
      // to 0.35 just before it is spent.
      add(rot * s.position, 0.45f, glm::vec3(3.2f, 0.6f, 2.6f), (std::min(1.0f, s.life / 2.6f) * 0.3f + 0.7f) * 0.5f);
    }
  }
  for (const BombBlast& blast : bomb_blasts) {
    const float intensity = bomb_blast_intensity(blast);
    if (intensity > 0.0f) {
      add(rot * blast.position, 1.4f, glm::vec3(0.35f, 5.0f, 1.4f), intensity);
    }
  }
  const std::size_t candidates = (player.dashing ? 1u : 0u) + projectiles.size() + enemy_projectiles.items.size() +
                                 bomb_blasts.size() + shockwaves.items.size();
  // The time test limits the warning to one per second of scene time, so a crowded scene does not
  // log every frame.
  if (candidates > kMaxSceneLights && time - last_light_warning >= 1.0f) {
    spdlog::warn("scene light cap reached ({}+ sources -> {} uploaded)", candidates, lights.size());
    last_light_warning = time;
  }
  for (const Shockwave& w : shockwaves.items) {
    // Written as a negated comparison so that a NaN lifetime is skipped along with zero and
    // negative ones, before the division.
    if (!(w.lifetime > 0.0f)) {
      continue;
    }
    const float f = w.age / w.lifetime;
    if (f > 1.0f) {
      continue;
    }
    // Brightness falls with the square of the remaining share: half way through, 0.5 * 0.5 = 0.25.
    // A negative age counts as full brightness.
    const float h = f < 0.0f ? 1.0f : (1.0f - f) * (1.0f - f);
    if (h <= 0.0f) {
      continue;
    }
    add(rot * w.position, std::max(0.4f, 1.2f * w.end_radius), w.color, h * w.strength);
  }

  RenderScene scene{};
  scene.time = time;
  scene.treadmill = r4;
  scene.sky_rotation = glm::mat4_cast(player.sky_orientation);
  scene.ship_heading = player.heading;
  scene.ship_roll = player.bank + player.spin;
  scene.active_cells = active_cells;
  // Two lives give 0, one gives 0.5 and none gives 1.
  scene.shield_danger = 1.0f - 0.5f * static_cast<float>(lives);
  scene.invulnerability = player.invulnerability;
  scene.death_time = (game_over && overlays) ? game_over_delay : 0.0f;
  scene.boost = player.dashing ? 1.0f : 0.0f;
  scene.aim_point = aim_point;
  scene.overlays = overlays;
  scene.threats = view_of(threat_positions);
  scene.projectiles = view_of(projectiles);
  scene.enemy_shots = view_of(enemy_projectiles.items);
  scene.asteroids = &asteroids;
  scene.particles = view_of(particles.items);
  scene.shockwaves = view_of(shockwaves.items);
  scene.lobe_pickups = view_of(lobe_pickup_draws);
  scene.pickups = view_of(pickup_draws);
  scene.enemies = view_of(enemy_draws);
  scene.popups = view_of(popups);
  scene.ribbons = view_of(ribbons);
  scene.lights = view_of(lights);
  return scene;
}

}  // namespace zelvo
