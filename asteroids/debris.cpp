/*
 * Turns asteroid events into particle spawns. Each emitter draws a random direction, shapes it,
 * then draws speed, life, colour or size factors as needed and passes a filled record to the
 * particle pool. Bursts and dust bend their directions towards the planet's tangent plane, rock
 * chips scatter around a surface normal, and the two per-step emitters share one routine that
 * sheds chips behind a moving body. The generator is shared by reference, so an added, dropped or
 * reordered draw changes all later results.
 */
#include "asteroids/debris.h"

#include <algorithm>
#include <cmath>

#include <glm/geometric.hpp>

#include "sim/random.h"

namespace zelvo {

namespace {

// Counts are attempts, not guaranteed particles, since a direction that flattens to nothing is
// dropped. The kill burst reads the spark and flash fields, the dust cloud the last two.
struct SizeTier {
  int sparks;
  float spark_speed;
  int flashes;
  float flash_speed;
  int puffs;
  float dust_speed;
};

constexpr SizeTier kLargeTier{40, 0.85f, 6, 0.34f, 22, 0.32f};
constexpr SizeTier kMediumTier{24, 0.7f, 4, 0.28f, 16, 0.27f};
constexpr SizeTier kSmallTier{12, 0.55f, 3, 0.22f, 10, 0.22f};

// Lower bounds are inclusive: 0.43 is large, 0.3 medium, and anything under 0.26 small.
const SizeTier& size_tier(float radius) {
  if (radius >= 0.43f) return kLargeTier;
  if (radius >= 0.26f) return kMediumTier;
  return kSmallTier;
}

// The radial part of r along the planet normal at `position` is scaled by
// (1 - kappa); false when what is left is too short to give a direction.
bool flatten_along_sphere(glm::vec3 r, glm::vec3 position, float kappa, glm::vec3& direction) {
  // Divides by the length of position, so callers first reject positions within 1e-4 of the planet
  // centre.
  const glm::vec3 n = position / glm::length(position);
  // Kappa 1 leaves a purely tangent direction. With kappa 0.7, a unit r of radial part 0.8 and
  // tangent part 0.6 becomes 0.24 and 0.6, about 0.37 radial once normalised.
  const glm::vec3 t = r - kappa * glm::dot(r, n) * n;
  const float len = glm::length(t);
  if (len < 1e-4f) return false;
  direction = t / len;
  return true;
}

// floor(a) particles plus one more when the fraction beats one draw, which is
// made whether or not a is whole.
int stochastic_count(float a, std::mt19937& rng) {
  const float u = uniform_float(rng);
  // An amount of 0.8 gives one particle if the draw is below 0.8 and none otherwise, so the
  // fractions of short steps are not lost to truncation.
  const float whole = std::floor(a);
  return static_cast<int>(whole) + (a - whole > u ? 1 : 0);
}

// How the chips shed behind a moving body look: the spread of their
// directions, the ranges their draws scale into, how far behind the centre
// (in radii) they start and how fast they leave.
struct ShedChips {
  float jitter;
  float colour_base;
  float colour_span;
  float life;
  float size_base;
  float size_span;
  float offset;  // of the body's radius, behind its centre
  float speed;
};

// `chips` chips thrown out behind a body at `pos` of `radius`, `back` (unit)
// pointing away from its travel. Seven draws per chip: the jitter's three,
// then speed, colour, life and size.
void shed_chips(ParticlePool& particles, glm::vec3 pos, float radius, glm::vec3 back, glm::vec3 chip,
                int chips, const ShedChips& look, std::mt19937& rng) {
  for (int k = 0; k < chips; ++k) {
    glm::vec3 v = back + signed_jitter_zyx(look.jitter, rng);
    // Jitter that nearly cancels back would leave no direction to normalise, so the chip then goes
    // straight back.
    if (glm::dot(v, v) < 1e-6f) v = back;
    const glm::vec3 dir = v / glm::length(v);
    // Each draw has its own statement, which fixes the draw order; inside one expression the
    // compiler could choose it.
    const float speed_factor = 0.7f + 0.5f * uniform_float(rng);
    const float colour_factor = look.colour_base + look.colour_span * uniform_float(rng);
    const float life = look.life * (0.7f + 0.4f * uniform_float(rng));
    const float size = look.size_base + look.size_span * uniform_float(rng);
    ParticleSpawn p;
    p.position = pos + back * look.offset * radius;
    p.velocity = dir * look.speed * speed_factor;
    p.color = chip * colour_factor;
    p.life = life;
    p.size = size;
    p.flag_b = 1;
    particles.spawn(p);
  }
}

// Values follow the field order of ShedChips. Trail chips leave at 0.55 and live about 0.55, while
// homing chips leave at only 0.1 and live longer, so they linger near the path.
constexpr ShedChips kTrailChips{0.35f, 1.05f, 0.5f, 0.55f, 0.02f, 0.018f, 0.6f, 0.55f};
constexpr ShedChips kHomingChips{0.3f, 1.1f, 0.4f, 0.8f, 0.014f, 0.012f, 0.7f, 0.1f};

}  // namespace

glm::vec3 asteroid_glow_colour(AsteroidMaterial material) {
  switch (material) {
    case AsteroidMaterial::Rock:
      return {3.5f, 2.2f, 1.2f};
    case AsteroidMaterial::Gold:
      return {4.5f, 1.4f, 0.5f};
    case AsteroidMaterial::Ice:
      return {1.0f, 2.8f, 3.5f};
  }
  // Reached only by a value outside the enumeration, which gets a neutral grey here; the chip and
  // dust colours fall back to rock instead.
  return {2.5f, 2.5f, 2.5f};
}

glm::vec3 asteroid_chip_colour(AsteroidMaterial material) {
  switch (material) {
    case AsteroidMaterial::Gold:
      return {1.0f, 0.46f, 0.28f};
    case AsteroidMaterial::Ice:
      return {0.56f, 0.84f, 1.0f};
    case AsteroidMaterial::Rock:
      break;
  }
  return {0.62f, 0.56f, 0.49f};
}

glm::vec3 asteroid_dust_colour(AsteroidMaterial material) {
  switch (material) {
    case AsteroidMaterial::Gold:
      return {0.45f, 0.28f, 0.15f};
    case AsteroidMaterial::Ice:
      return {0.25f, 0.34f, 0.42f};
    case AsteroidMaterial::Rock:
      break;
  }
  return {0.38f, 0.32f, 0.26f};
}

void emit_impact_burst(ParticlePool& particles, glm::vec3 position, glm::vec3 colour, int n, float speed,
                       float life, std::mt19937& rng) {
  if (n <= 0 || glm::length(position) < 1e-4f) return;
  for (int k = 0; k < n; ++k) {
    const glm::vec3 r = random_unit_direction(rng);
    glm::vec3 dir;
    // A direction almost along the normal has no tangent part left. It is skipped before the two
    // factor draws, so fewer than n sparks may appear and fewer draws are used.
    if (!flatten_along_sphere(r, position, 1.0f, dir)) continue;
    const float speed_factor = 0.6f + 0.4f * uniform_float(rng);
    const float life_factor = 0.7f + 0.3f * uniform_float(rng);
    ParticleSpawn p;
    p.position = position;
    p.velocity = dir * speed * speed_factor;
    p.color = colour;
    p.life = life * life_factor;
    p.size = 0.04f;
    particles.spawn(p);
  }
}

void emit_kill_burst(ParticlePool& particles, glm::vec3 position, AsteroidMaterial material, float radius,
                     std::mt19937& rng) {
  if (glm::length(position) < 1e-4f) return;
  const SizeTier& tier = size_tier(radius);
  const glm::vec3 glow = asteroid_glow_colour(material);
  for (int k = 0; k < tier.sparks; ++k) {
    const glm::vec3 r = random_unit_direction(rng);
    glm::vec3 dir;
    if (!flatten_along_sphere(r, position, 0.7f, dir)) continue;
    const float speed_factor = 0.55f + 0.45f * uniform_float(rng);
    const float life = 0.45f * (0.7f + 0.4f * uniform_float(rng));
    ParticleSpawn p;
    p.position = position;
    p.velocity = dir * tier.spark_speed * speed_factor;
    p.color = glow;
    p.life = life;
    p.size = 0.06f;
    particles.spawn(p);
  }
  for (int k = 0; k < tier.flashes; ++k) {
    const glm::vec3 r = random_unit_direction(rng);
    glm::vec3 dir;
    // Flashes keep half of their radial part against 0.3 for the sparks, so they leave the tangent
    // plane more. Their speed, life and colour are fixed, leaving the direction as the only random
    // part.
    if (!flatten_along_sphere(r, position, 0.5f, dir)) continue;
    ParticleSpawn p;
    p.position = position;
    p.velocity = dir * tier.flash_speed;
    p.color = {5.0f, 4.5f, 3.5f};
    p.life = 0.3f;
    p.size = 0.1f;
    particles.spawn(p);
  }
}

void emit_dust_cloud(ParticlePool& particles, glm::vec3 position, AsteroidMaterial material, float radius,
                     std::mt19937& rng) {
  if (glm::length(position) < 1e-4f) return;
  const SizeTier& tier = size_tier(radius);
  const glm::vec3 dust = asteroid_dust_colour(material);
  for (int k = 0; k < tier.puffs; ++k) {
    const glm::vec3 r = random_unit_direction(rng);
    glm::vec3 dir;
    if (!flatten_along_sphere(r, position, 0.4f, dir)) continue;
    const float speed_factor = 0.45f + 0.55f * uniform_float(rng);
    const float colour_factor = 0.7f + 0.6f * uniform_float(rng);
    const float life = 0.95f + 0.55f * uniform_float(rng);
    const float size = 0.07f + 0.03f * uniform_float(rng);
    const float extra = 0.2f + 0.06f * uniform_float(rng);
    ParticleSpawn p;
    p.position = position;
    p.velocity = dir * tier.dust_speed * speed_factor;
    p.color = dust * colour_factor;
    p.life = life;
    p.size = size;
    p.extra = extra;
    particles.spawn(p);
  }
}

void emit_rock_chips(ParticlePool& particles, glm::vec3 position, glm::vec3 normal, AsteroidMaterial material,
                     int count, float speed, float life, std::mt19937& rng) {
  if (count < 1 || glm::length(position) < 1e-4f) return;
  // The replacement normal costs an extra direction draw, made only in this case.
  if (glm::length(normal) < 1e-5f) normal = random_unit_direction(rng);
  const glm::vec3 m = normal / glm::length(normal);
  const glm::vec3 chip = asteroid_chip_colour(material);
  for (int k = 0; k < count; ++k) {
    const glm::vec3 j = 0.35f * random_unit_direction(rng);
    // The push along the normal is at least 0.65 and the jitter 0.35 long, so chips stay within
    // about 33 degrees of the normal and none flies back into the surface.
    const float e = 0.65f + 0.25f * uniform_float(rng);
    glm::vec3 v = m * e + j;
    if (glm::length(v) < 1e-5f) v = m;
    const glm::vec3 dir = v / glm::length(v);
    const float speed_factor = 0.55f + 0.85f * uniform_float(rng);
    const float colour_factor = 1.05f + 0.45f * uniform_float(rng);
    const float life_factor = 0.7f + 0.5f * uniform_float(rng);
    const float size = 0.022f + 0.02f * uniform_float(rng);
    ParticleSpawn p;
    p.position = position;
    p.velocity = dir * speed * speed_factor;
    p.color = chip * colour_factor;
    p.life = life * life_factor;
    p.size = size;
    p.flag_b = 1;
    particles.spawn(p);
  }
}

void emit_fragment_trails(AsteroidPool& pool, ParticlePool& particles, float dt, std::mt19937& rng) {
  if (!(dt > 0.0f) || !std::isfinite(dt)) return;  // a NaN or infinite step moves nothing
  for (std::size_t i = 0; i < pool.size(); ++i) {
    if (pool.state[i] != AsteroidState::Drifting || !(pool.trail_timer[i] > 0.0f)) continue;
    const glm::vec3 pos = pool.position[i];
    const glm::vec3 imp = pool.impulse[i];
    glm::vec3 back;
    // A fragment with almost no impulse has no usable travel direction, so its chips head for the
    // planet centre, or down the y axis if it sits at that centre.
    if (glm::dot(imp, imp) < 1e-4f) {
      const float len = glm::length(pos);
      back = len > 1e-4f ? -pos / len : glm::vec3(0.0f, -1.0f, 0.0f);
    } else {
      back = -imp / glm::length(imp);
    }
    // Sheds 50 chips a second, at most 5 per step, fading over the timer's last second. A step of
    // 0.016 s gives 0.8 with 2 s left and 0.4 with 0.5 s left.
    const float amount = std::min(pool.trail_timer[i], 1.0f) * std::min(50.0f * dt, 5.0f);
    const int chips = stochastic_count(amount, rng);
    shed_chips(particles, pos, pool.radius[i], back, asteroid_chip_colour(pool.material[i]), chips, kTrailChips,
               rng);
    // Counted down after use, so a timer shorter than the step still sheds once before it stops at
    // 0.
    pool.trail_timer[i] = std::max(0.0f, pool.trail_timer[i] - dt);
  }
}

void emit_homing_chips(AsteroidPool& pool, ParticlePool& particles, float dt, std::mt19937& rng) {
  if (!(dt > 0.0f) || !std::isfinite(dt)) return;  // a NaN or infinite step moves nothing
  for (std::size_t i = 0; i < pool.size(); ++i) {
    if (pool.state[i] != AsteroidState::Orbiting || !has_asteroid_flag(pool.flags[i], AsteroidFlags::Homing))
      continue;
    const glm::vec3 pos = pool.position[i];
    if (glm::dot(pos, pos) < 1e-6f) continue;
    // Orbiting bodies store their orbit axis here, and axis cross position is the direction of
    // travel. It vanishes for a body on the axis, which is skipped without a draw.
    const glm::vec3 m = glm::cross(pool.velocity_or_axis[i], pos);
    if (glm::dot(m, m) < 1e-6f) continue;
    const glm::vec3 back = -m / glm::length(m);
    // Four chips a second, capped at 2 per step: a 0.016 s step gives 0.064, roughly one chip
    // every 16 steps.
    const int chips = stochastic_count(std::min(4.0f * dt, 2.0f), rng);
    shed_chips(particles, pos, pool.radius[i], back, asteroid_chip_colour(pool.material[i]), chips, kHomingChips,
               rng);
  }
}

}  // namespace zelvo
