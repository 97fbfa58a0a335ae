/*
 * Works out where groups of asteroids appear and creates either the asteroids or the markers that
 * announce them. layout_batch turns a batch into unit directions using a generator seeded from the
 * batch itself, so emit_batch_telegraph and emit_batch_asteroids get identical directions for the
 * same batch, in the same order. The caller's rng is left for the flags and for spawn_asteroid.
 * spawn_pattern works without a batch and draws its directions from the caller's rng.
 */
#include "sim/spawn_batches.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

#include <glm/geometric.hpp>
#include <glm/gtc/constants.hpp>

#include "asteroids/spawning.h"
#include "sim/enemies.h"
#include "sim/effects.h"
#include "sim/random.h"

namespace zelvo {
namespace {

constexpr float kTwoPi = glm::two_pi<float>();
// Arcs at least this long close into a full ring.
constexpr float kFullRingSpan = 6.2830853f;

// The buffer keeps its capacity between calls, and each thread has its own. Its contents last
// until the next use on that thread, so no reference to them should be kept.
std::vector<glm::vec3>& asteroid_scratch() {
  thread_local std::vector<glm::vec3> scratch;
  return scratch;
}

std::vector<glm::vec3>& telegraph_scratch() {
  thread_local std::vector<glm::vec3> scratch;
  return scratch;
}

std::vector<glm::vec3>& pattern_scratch() {
  thread_local std::vector<glm::vec3> scratch;
  return scratch;
}

// Uniform over the cap of half-angle `spread` around the unit centre c.
glm::vec3 cap_sample(const glm::vec3& c, const glm::vec3& t1, const glm::vec3& t2, float spread,
                     std::mt19937& layout) {
  const float cos_s = std::cos(spread);
  const float u1 = zelvo::uniform_float(layout);
  // Slices of equal height on a sphere have equal area, so a uniform z gives a uniform cap. For a
  // spread of 60 degrees cos_s is 0.5, and u1 = 0.5 gives z = 0.75, about 41 degrees from the
  // centre.
  const float z = cos_s + (1.0f - cos_s) * u1;
  const float u2 = zelvo::uniform_float(layout);
  const float phi = kTwoPi * u2;
  // Rounding can lift z * z just above 1, and the max keeps the square root from returning NaN.
  const float k = std::sqrt(std::max(0.0f, 1.0f - z * z));
  return c * z + k * (t1 * std::cos(phi) + t2 * std::sin(phi));
}

void append_caps(std::vector<glm::vec3>& out, const glm::vec3& c, int n, float spread,
                 std::mt19937& layout) {
  const auto [t1, t2] = detail::tangent_basis(c);
  for (int i = 0; i < n; ++i) out.push_back(cap_sample(c, t1, t2, spread, layout));
}

void append_arc(std::vector<glm::vec3>& out, const glm::vec3& t1, const glm::vec3& t2, int n,
                float centre, float length) {
  for (int i = 0; i < n; ++i) {
    float theta = 0.0f;
    // A full ring divides by n, not n - 1, so the last point does not land on the first: four
    // points sit at 0, 90, 180 and 270 degrees. `centre` has no effect here.
    if (length >= kFullRingSpan) {
      theta = kTwoPi * static_cast<float>(i) / static_cast<float>(n);
    } else if (n == 1) {
      // A lone point goes to the middle of the arc; the formula below would divide by zero.
      theta = centre;
    } else {
      // Both ends of the arc are included: three points over a length of 1 sit at centre - 0.5,
      // centre and centre + 0.5.
      theta = centre + (static_cast<float>(i) / static_cast<float>(n - 1) - 0.5f) * length;
    }
    out.push_back(t1 * std::cos(theta) + t2 * std::sin(theta));
  }
}

glm::vec3 marker_color(AsteroidMaterial material) {
  switch (material) {
    case AsteroidMaterial::Rock: return {3.0f, 1.8f, 0.6f};
    case AsteroidMaterial::Gold: return {3.2f, 1.6f, 0.4f};
    case AsteroidMaterial::Ice: return {0.6f, 2.4f, 3.0f};
  }
  return {1.0f, 1.0f, 1.0f};
}

}  // namespace

namespace detail {

std::pair<glm::vec3, glm::vec3> tangent_basis(const glm::vec3& n) {
  const glm::vec3 r = std::abs(n.y) < 0.9f ? glm::vec3(0.0f, 1.0f, 0.0f) : glm::vec3(1.0f, 0.0f, 0.0f);
  // n must be a unit vector. t1 needs normalising because r is rarely perpendicular to n; t2 is
  // the cross product of two perpendicular unit vectors and already has unit length.
  const glm::vec3 t1 = glm::normalize(glm::cross(n, r));
  const glm::vec3 t2 = glm::cross(n, t1);
  return {t1, t2};
}

void layout_batch(const SpawnBatch& batch, std::vector<glm::vec3>& out) {
  out.clear();
  const int n = batch.count;
  if (n <= 0) return;
  // A fresh generator for each call makes the layout depend on the batch alone, however often or
  // in whatever order batches are laid out.
  std::mt19937 layout(batch.seed);
  out.reserve(static_cast<std::size_t>(n));

  const glm::vec3 u = glm::normalize(batch.frame.up);
  const auto [t1, t2] = tangent_basis(u);
  const FrontParams& p = batch.params;

  switch (batch.front) {
    case Front::NearCluster: {
      const glm::vec3 w = batch.frame.forward;
      // Removing the part along u leaves the tangent part of the heading.
      const glm::vec3 f = w - glm::dot(w, u) * u;
      const float f_len = glm::length(f);
      // Adding half a unit of tangent to u tilts the cluster centre by atan(0.5), about 27
      // degrees, toward the heading. A heading parallel to up has no tangent part, so the cluster
      // then sits straight overhead.
      const glm::vec3 c = f_len > 0.0001f ? glm::normalize(u + 0.5f * f / f_len) : u;
      append_caps(out, c, n, p.spread, layout);
      break;
    }
    case Front::HorizonRing:
      for (int i = 0; i < n; ++i) {
        const float theta = kTwoPi * static_cast<float>(i) / static_cast<float>(n);
        out.push_back(t1 * std::cos(theta) + t2 * std::sin(theta));
      }
      break;
    case Front::OppositeMirror:
      // An odd count puts the extra one on the far side: 5 splits into 2 around up and 3 opposite.
      // Both caps draw from the same generator in turn, so swapping the calls would change the
      // layout.
      append_caps(out, u, n / 2, p.spread, layout);
      append_caps(out, -u, n - n / 2, p.spread, layout);
      break;
    case Front::RotatingBelt: {
      // The belt circles the batch's own axis instead of the frame's up; the axis must not be
      // zero, or normalising it fails.
      const glm::vec3 a = glm::normalize(p.axis);
      const auto [b1, b2] = tangent_basis(a);
      append_arc(out, b1, b2, n, p.angle, p.span);
      break;
    }
    case Front::PolarColumn:
      append_caps(out, u, n, p.spread, layout);
      break;
    case Front::LowSweep:
      append_arc(out, t1, t2, n, p.angle, p.span);
      break;
  }
}

void emit_batch_asteroids(AsteroidPool& pool, const SpawnBatch& batch, float spawn_distance,
                          std::mt19937& rng) {
  if (batch.count <= 0) return;
  std::vector<glm::vec3>& dirs = asteroid_scratch();
  layout_batch(batch, dirs);
  pool.reserve(pool.size() + dirs.size());
  for (const glm::vec3& dir : dirs) {
    std::uint32_t flags = 0;
    // Three draws are made for each asteroid whatever their results, so one flag never shifts the
    // random sequence of the next. The flags are independent and can combine.
    const float homing = zelvo::uniform_float(rng);
    if (homing < 0.18f) flags |= 1u;
    const float shielded = zelvo::uniform_float(rng);
    if (shielded < 0.14f) flags |= 2u;
    const float splits = zelvo::uniform_float(rng);
    if (splits < 0.12f) flags |= 4u;

    AsteroidSpec spec{};
    spec.state = AsteroidState::Approaching;
    spec.material = batch.material;
    spec.radius = batch.size;
    spec.direction = dir;
    spec.distance = spawn_distance;
    spec.toughness = batch.toughness;
    spec.orbit_axis = glm::vec3(0.0f);
    spec.orbit_speed = 0.0f;
    spec.may_hide_pickup = 1;
    spec.flags = flags;
    spawn_asteroid(pool, spec, rng);
  }
}

Particle spawn_marker(glm::vec3 position, AsteroidMaterial material, float life, float size) {
  Particle p{};
  p.position = position;
  p.velocity = glm::vec3(0.0f);
  p.color = marker_color(material);
  p.life = life;
  // Keeps max_life above zero even for a marker without life, so the remaining share can be
  // computed by division.
  p.max_life = life > 0.0f ? life : 1.0f;
  p.size = size;
  p.extra = 0.0f;
  p.flag_a = 1;
  p.flag_b = 2;
  return p;
}

void emit_batch_telegraph(ParticlePool& particles, const SpawnBatch& batch, float spawn_distance,
                          float lead) {
  if (batch.count <= 0) return;
  std::vector<glm::vec3>& dirs = telegraph_scratch();
  layout_batch(batch, dirs);
  for (const glm::vec3& dir : dirs) {
    // The marker's life equals the lead, and it stands at the same distance along the same
    // direction that the batch's asteroids are given.
    particles.push(spawn_marker(dir * spawn_distance, batch.material, lead, 0.45f));
  }
}

}  // namespace detail

void spawn_pattern(AsteroidPool& pool, WavePattern pattern, int count, float radius,
                   AsteroidMaterial material, float distance, std::mt19937& rng) {
  (void)pattern;  // the uniform sphere is the only pattern
  if (count <= 0) return;
  std::vector<glm::vec3>& dirs = pattern_scratch();
  dirs.clear();
  dirs.reserve(static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i) {
    // Uniform height plus uniform angle covers the sphere evenly, again because equal heights have
    // equal area. A y of 0.6 leaves a horizontal radius of 0.8.
    const float y = zelvo::uniform_float(rng, -1.0f, 1.0f);
    const float phi = zelvo::uniform_float(rng, 0.0f, kTwoPi);
    const float k = std::sqrt(std::max(0.0f, 1.0f - y * y));
    dirs.emplace_back(k * std::cos(phi), y, k * std::sin(phi));
  }
  pool.reserve(pool.size() + dirs.size());
  // Spawning starts only after all directions are drawn, so whatever spawn_asteroid takes from rng
  // cannot alter the layout of this group.
  for (const glm::vec3& dir : dirs) {
    AsteroidSpec spec{};
    spec.state = AsteroidState::Approaching;
    spec.material = material;
    spec.radius = radius;
    spec.direction = dir;
    spec.distance = distance;
    spec.toughness = 1.0f;
    spec.orbit_axis = glm::vec3(0.0f);
    spec.orbit_speed = 0.0f;
    spec.may_hide_pickup = 1;
    spec.flags = 0;
    spawn_asteroid(pool, spec, rng);
  }
}

}  // namespace zelvo
