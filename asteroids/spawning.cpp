/*
 * Builds complete asteroids and appends them to the pool: a base record with random looks and
 * spin, a start on the approach line or the orbit shell, and a cluster of overlapping lobes. The
 * lobe builder picks a count from the size, scales the radii to a set volume, lays the lobes out,
 * centres and fits them, then assigns shapes and links neighbours. It also returns the bounding
 * radius, which replaces the nominal one in the record. Everything random comes from the one
 * generator passed in, so adding, dropping or reordering a draw changes all later results for the
 * same seed.
 */
#include "asteroids/spawning.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>

#include <glm/geometric.hpp>
#include <glm/gtc/quaternion.hpp>
#include <glm/mat3x3.hpp>

#include "sim/random.h"

namespace zelvo {

namespace {

constexpr glm::vec3 kY{0.0f, 1.0f, 0.0f};
constexpr glm::vec3 kX{1.0f, 0.0f, 0.0f};
constexpr float kTwoPi = 6.2831855f;
constexpr float kOrbitShell = 2.48f;

std::uint8_t draw_byte(std::mt19937& rng, std::int32_t a, std::int32_t b) {
  return static_cast<std::uint8_t>(uniform_int(rng, a, b));
}

// Offsets minus their volume-weighted mean (weights r^3 in single precision).
void recentre(std::vector<glm::vec3>& p, const std::vector<float>& r) {
  // Radii 2 and 1 at positions 0 and 9 weigh 8 and 1, so the mean is 1 and the offsets become -1
  // and 8. Without any volume the offsets stay unchanged.
  float weight_sum = 0.0f;
  glm::vec3 weighted(0.0f);
  for (std::size_t k = 0; k < p.size(); ++k) {
    const float w = r[k] * r[k] * r[k];
    weight_sum += w;
    weighted += p[k] * w;
  }
  if (!(weight_sum > 0.0f)) return;
  const glm::vec3 mean = weighted / weight_sum;
  for (glm::vec3& o : p) o -= mean;
}

}  // namespace

// Returns a unit vector perpendicular to `dir`, or any random direction when `dir` is too short to
// define a plane. The fallback cross product covers a draw that lands almost parallel to it.
glm::vec3 random_tangent_axis(glm::vec3 dir, std::mt19937& rng) {
  const float len = glm::length(dir);
  if (len < 1e-5f) return random_unit_direction(rng);
  const glm::vec3 n = dir / len;
  const glm::vec3 e = random_unit_direction(rng);
  glm::vec3 t = e - glm::dot(e, n) * n;
  if (glm::length(t) < 1e-4f) t = std::abs(n.y) >= 0.9f ? glm::cross(n, kX) : glm::cross(n, kY);
  return glm::normalize(t);
}

// Each material owns six consecutive shapes: rock 0 to 5, gold 6 to 11, ice 12 to 17. Code that
// adds an index of 0 to 5 relies on these blocks not overlapping.
std::uint8_t asteroid_shape_base(AsteroidMaterial material) {
  switch (material) {
    case AsteroidMaterial::Gold:
      return 6;
    case AsteroidMaterial::Ice:
      return 12;
    case AsteroidMaterial::Rock:
      break;
  }
  return 0;
}

glm::quat random_asteroid_orientation(std::mt19937& rng) {
  const glm::vec3 a = random_unit_direction(rng);
  const glm::vec3 b = random_unit_direction(rng);
  glm::vec3 c = b - glm::dot(b, a) * a;
  if (glm::length(c) < 1e-4f) c = std::abs(a.y) >= 0.9f ? glm::cross(kX, a) : glm::cross(kY, a);
  c = glm::normalize(c);
  // The columns are unit, mutually perpendicular and right-handed, since c x (a x c) = a; the
  // quaternion conversion needs a pure rotation.
  const glm::mat3 m(c, glm::normalize(glm::cross(a, c)), a);
  return glm::quat_cast(m);
}

std::vector<AsteroidLobe> spawn_compound_asteroid_lobes(float radius, AsteroidMaterial material,
                                                        std::uint8_t shape, std::uint8_t tint,
                                                        std::mt19937& rng, float* radius_out) {
  const float R = radius;
  // 0.85 times the sizes 0.43, 0.26 and 0.15, in single precision.
  int n = 1;
  // The limits are 0.3655, 0.221 and 0.1275, so a radius of 0.43 gives five to seven lobes, 0.25
  // three or four, and 0.15 one or two. Anything smaller stays a single lobe of the full radius.
  if (R >= 0.85f * 0.43f) {
    n = uniform_int(rng, 5, 7);
  } else if (R >= 0.85f * 0.26f) {
    n = uniform_int(rng, 3, 4);
  } else if (R >= 0.85f * 0.15f) {
    n = uniform_int(rng, 1, 2);
  }
  const auto count = static_cast<std::size_t>(n);

  // Radii.
  std::vector<float> r(count, R);
  if (n > 1) {
    // These are only proportions; the scaling below turns them into real radii. Bodies of five or
    // more lobes get their last two shrunk further for variety in size.
    r[0] = uniform_float(rng, 1.1f, 1.38f);
    for (std::size_t k = 1; k < count; ++k) {
      r[k] = uniform_float(rng, 0.34f, 0.96f);
      if (n >= 5 && k + 2 >= count) r[k] *= uniform_float(rng, 0.72f, 0.9f);
    }
    double cube_sum = 0.0;
    for (const float rk : r) {
      const double rd3 = static_cast<double>(rk);
      cube_sum += rd3 * rd3 * rd3;
    }
    const double fill = n == 2 ? 0.82 : 0.76;
    const double rd = static_cast<double>(R);
    // Scales the radii so that their cubes sum to `fill` times R cubed. For a pair with R = 0.15
    // and proportions 1.2 and 0.6, s is about 0.1125, giving 0.135 and 0.0675.
    const double s = std::cbrt(rd * rd * rd * fill / std::max(cube_sum, 1e-9));
    const float floor_factor = n == 2 ? 0.5f : (n <= 4 ? 0.42f : 0.32f);
    const float m = std::min(R, std::max(0.065f, floor_factor * R));
    // The floor can lift small lobes above their scaled size: in that pair it is 0.075, so 0.0675
    // becomes 0.075 and the total volume ends slightly over the target.
    for (float& rk : r) rk = std::max(static_cast<float>(static_cast<double>(rk) * s), m);
    // Largest first, because lobe 0 is the hub of the layouts below and later takes the body's own
    // shape and tint.
    std::sort(r.begin(), r.end(), std::greater<float>());
  }

  // Offsets.
  std::vector<glm::vec3> p(count, glm::vec3(0.0f));
  if (n == 2) {
    const glm::vec3 d = random_unit_direction(rng);
    const float overlap = uniform_float(rng, 0.28f, 0.44f);
    // Centre distance of the pair, shorter than the sum of the radii so that the spheres
    // interpenetrate. The split of 0.45 to 0.55 is provisional, as the recentring below moves
    // both.
    const float g = (r[0] + r[1]) * (1.0f - overlap);
    p[0] = -0.45f * g * d;
    p[1] = 0.55f * g * d;
  } else if (n >= 3) {
    enum class Layout { Bent, Chain, Branching, Ring };
    // Three lobes never branch, four never form a ring, and five or more never use the bent
    // layout, whose code names lobes 1 and 2 directly.
    const std::int32_t roll = uniform_int(rng, 0, 99);
    Layout layout;
    if (n == 3) {
      layout = roll < 60 ? Layout::Bent : Layout::Chain;
    } else if (n == 4) {
      layout = roll < 45 ? Layout::Bent : (roll < 75 ? Layout::Chain : Layout::Branching);
    } else {
      layout = roll < 45 ? Layout::Ring : (roll < 75 ? Layout::Chain : Layout::Branching);
    }
    const glm::vec3 a = random_unit_direction(rng);
    const glm::vec3 b = random_unit_direction(rng);
    // Builds perpendicular unit axes u, v and a, which the chain, bent and ring layouts use as
    // their frame.
    glm::vec3 u = b - glm::dot(b, a) * a;
    if (glm::length(u) < 1e-5f) u = std::abs(a.y) >= 0.9f ? glm::cross(a, kX) : glm::cross(a, kY);
    u = glm::normalize(u);
    const glm::vec3 v = glm::normalize(glm::cross(a, u));

    // Always two draws, used only when `dir` is too short to give a direction.
    const auto place_lobe = [&](std::size_t index, std::size_t parent, glm::vec3 dir, float overlap) {
      const float z = 2.0f * uniform_float(rng) - 1.0f;
      const float phi = kTwoPi * uniform_float(rng);
      glm::vec3 direction;
      if (glm::length(dir) > 1e-5f) {
        direction = glm::normalize(dir);
      } else {
        const float s = std::sqrt(std::max(0.0f, 1.0f - z * z));
        direction = {s * std::cos(phi), z, s * std::sin(phi)};
      }
      // The parent must already be placed. Radii 0.2 and 0.1 with overlap 0.3 put the centres 0.21
      // apart instead of 0.3.
      p[index] = p[parent] + direction * (r[parent] + r[index]) * (1.0f - overlap);
    };

    switch (layout) {
      case Layout::Chain:
        // Each lobe hangs on the one before it, mainly along a, with smaller random sideways parts
        // that make the chain crooked.
        for (std::size_t i = 1; i < count; ++i) {
          const float j = signed_unit(rng) * 0.35f;
          const float k = signed_unit(rng) * 0.45f;
          const float l = 0.8f + 0.25f * uniform_float(rng);
          const float overlap = uniform_float(rng, 0.28f, 0.44f);
          place_lobe(i, i - 1, l * a + k * u + j * v, overlap);
        }
        break;
      case Layout::Bent: {
        // The angle between the two arms at lobe 0, about 100 to 140 degrees, with a slight tilt
        // out of their plane from w.
        const float theta = uniform_float(rng, 1.75f, 2.45f);
        float overlap = uniform_float(rng, 0.28f, 0.44f);
        place_lobe(1, 0, u, overlap);
        overlap = uniform_float(rng, 0.28f, 0.44f);
        const float w = signed_unit(rng) * 0.18f;
        place_lobe(2, 0, std::cos(theta) * u + std::sin(theta) * v + w * a, overlap);
        for (std::size_t i = 3; i < count; ++i) {
          // A fourth lobe may hang on any of the first three, so those have to be placed before
          // this loop.
          const auto parent = static_cast<std::size_t>(uniform_int(rng, 0, 2));
          const float lobe_overlap = uniform_float(rng, 0.28f, 0.44f);
          const float o = signed_unit(rng) * 0.35f;
          const glm::vec3 e = random_unit_direction(rng);
          place_lobe(i, parent, e + o * a, lobe_overlap);
        }
        break;
      }
      case Layout::Ring: {
        const float phi0 = kTwoPi * uniform_float(rng);
        for (std::size_t i = 1; i < count; ++i) {
          const float jitter = signed_unit(rng) * 0.35f;
          // Spreads the outer lobes evenly around lobe 0 from a random start; with five lobes the
          // four outer ones are 90 degrees apart before jitter.
          const float theta =
              static_cast<float>(i - 1) / static_cast<float>(n - 1) * kTwoPi + phi0 + jitter;
          const float lift = signed_unit(rng) * 0.45f;
          const float overlap = uniform_float(rng, 0.34f, 0.48f);
          place_lobe(i, 0, std::cos(theta) * u + std::sin(theta) * v + lift * a, overlap);
        }
        break;
      }
      case Layout::Branching:
        for (std::size_t i = 1; i < count; ++i) {
          // Limiting the parent to i - 1 guarantees that it has been placed; limiting it to 3
          // keeps later lobes on the first four.
          const auto parent = static_cast<std::size_t>(
              uniform_int(rng, 0, static_cast<std::int32_t>(std::min<std::size_t>(i - 1, 3))));
          glm::vec3 q = p[parent];
          // Lobe 0 still sits at the origin here and so has no outward direction; a random one
          // replaces it. For other parents the bias pushes the branch away from the centre.
          if (glm::length(q) < 1e-5f) q = random_unit_direction(rng);
          const float overlap = uniform_float(rng, 0.28f, 0.44f);
          const glm::vec3 e = random_unit_direction(rng);
          place_lobe(i, parent, e + 0.35f * glm::normalize(q), overlap);
        }
        break;
    }
  }

  // Puts the volume centre at the body's origin, so the extent measured next is taken from the
  // final centre.
  recentre(p, r);

  // Fit the lobes inside 1.06 R by pulling the offsets in; radii stay.
  float extent = 0.0f;
  for (std::size_t k = 0; k < count; ++k) extent = std::max(extent, glm::length(p[k]) + r[k]);
  if (extent > 1.06f * R) {
    float f = 1.0f;
    for (std::size_t k = 0; k < count; ++k) {
      const float len = glm::length(p[k]);
      // The tightest lobe decides one factor for all, which keeps the layout's proportions. With R
      // = 1, a lobe of radius 0.4 at distance 0.8 reaches 1.2; f = 0.825 moves it to 0.66,
      // reaching 1.06.
      if (len > 1e-5f) f = std::min(f, std::max(0.0f, (1.06f * R - r[k]) / len));
    }
    for (glm::vec3& o : p) o *= f;
    recentre(p, r);
  }

  // Lobe records: each lobe gets a shape of the material not yet taken by the
  // body when a few tries find one.
  const std::uint8_t base = asteroid_shape_base(material);
  std::array<bool, 6> taken{};
  int taken_count = 0;
  std::vector<AsteroidLobe> lobes(count);
  for (std::size_t k = 0; k < count; ++k) {
    AsteroidLobe& lobe = lobes[k];
    lobe.offset = p[k];
    lobe.radius = r[k];
    const auto c = static_cast<std::size_t>(uniform_int(rng, 0, 5));
    std::size_t index = c;
    // Lobe 0 keeps the caller's shape if it belongs to the material, so the body record and its
    // main lobe agree.
    if (k == 0 && shape >= base && shape < base + 6) {
      index = static_cast<std::size_t>(shape - base);
    } else if (taken_count < 6) {
      // If eight tries find no free shape, the first draw c stands and a shape repeats. A seventh
      // lobe must repeat one, as there are only six.
      for (int attempt = 0; attempt < 8; ++attempt) {
        const auto pick = static_cast<std::size_t>(uniform_int(rng, 0, 5));
        if (!taken[pick]) {
          index = pick;
          break;
        }
      }
    }
    if (!taken[index]) {
      taken[index] = true;
      ++taken_count;
    }
    lobe.shape = static_cast<std::uint8_t>(base + index);
    lobe.tint = k == 0 ? tint : draw_byte(rng, 0, 2);
    lobe.hp = 3.0f;
    // Ids start at 1 and neighbour lists store these ids, not positions in the vector.
    lobe.id = static_cast<std::uint32_t>(k + 1);
  }

  for (std::size_t i = 0; i < count; ++i) {
    for (std::size_t j = i + 1; j < count; ++j) {
      const glm::vec3 d = p[i] - p[j];
      // Linked lobes must overlap by more than 5 percent of their summed radii. Lobes were placed
      // with at least 0.28 overlap and fitting only pulls them closer, so each one links to its
      // parent and the body starts as one connected group.
      const float reach = 0.95f * (r[i] + r[j]);
      if (glm::dot(d, d) < reach * reach) {
        lobes[i].neighbours.push_back(lobes[j].id);
        lobes[j].neighbours.push_back(lobes[i].id);
      }
    }
  }

  if (radius_out != nullptr) {
    // Never less than the nominal radius, and larger when a lobe sticks out beyond it, so a sphere
    // of this radius encloses all lobes.
    float bound = R;
    for (std::size_t k = 0; k < count; ++k) bound = std::max(bound, glm::length(p[k]) + r[k]);
    *radius_out = bound;
  }
  return lobes;
}

// Picks a lobe with a chance proportional to its volume and hides the pickup inside. Returns
// false, with nothing drawn or changed, when there is no lobe of radius 0.08 or more.
bool add_hidden_pickup_to_lobes(std::vector<AsteroidLobe>& lobes, PickupKind kind, std::mt19937& rng) {
  if (lobes.empty()) return false;
  std::vector<double> weights(lobes.size(), 0.0);
  double sum = 0.0;
  for (std::size_t k = 0; k < lobes.size(); ++k) {
    const double r = static_cast<double>(lobes[k].radius);
    if (lobes[k].radius >= 0.08f) weights[k] = r * r * r;
    sum += weights[k];
  }
  if (!(sum > 0.0)) return false;
  AsteroidLobe& lobe = lobes[weighted_index(rng, weights)];
  const float f = uniform_float(rng);
  const glm::vec3 e = random_unit_direction(rng);
  const float phase = kTwoPi * uniform_float(rng);
  HiddenPickup pickup;
  pickup.kind = kind;
  // Keeps the pickup's centre at least 0.08 below the lobe surface: in a lobe of radius 0.2 it
  // lies within 0.12 of the middle.
  pickup.inner_position = e * f * std::max(0.0f, lobe.radius - 0.08f);
  pickup.phase = phase;
  lobe.hidden_pickups.push_back(pickup);
  return true;
}

// The direction in `spec` must have unit length, since it is multiplied straight into the start
// position and velocity.
void spawn_asteroid(AsteroidPool& pool, const AsteroidSpec& spec, std::mt19937& rng) {
  Asteroid a;
  a.shape = static_cast<std::uint8_t>(asteroid_shape_base(spec.material) + draw_byte(rng, 0, 5));
  a.cut_variant = draw_byte(rng, 0, 3);
  a.tint = draw_byte(rng, 0, 2);
  a.state = spec.state;
  a.material = spec.material;
  a.radius = spec.radius;
  a.hp = 3.0f * spec.toughness;
  a.orientation = random_asteroid_orientation(rng);
  a.spin_axis = random_tangent_axis(spec.direction, rng);
  a.spin_rate = uniform_float(rng, 0.18f, 0.42f);
  a.flags = spec.flags;
  a.shield_charges = has_asteroid_flag(spec.flags, AsteroidFlags::Shielded) ? 5.0f : 0.0f;
  if (spec.state == AsteroidState::Approaching) {
    a.position = spec.distance * spec.direction;
    a.velocity_or_axis = -0.9f * spec.direction;
  } else if (spec.state == AsteroidState::Orbiting) {
    a.position = kOrbitShell * spec.direction;
    // A missing axis is drawn at random. A given one is only normalised, so the caller must pass
    // it perpendicular to the direction for a great-circle orbit.
    a.velocity_or_axis = glm::dot(spec.orbit_axis, spec.orbit_axis) < 1e-8f
                             ? random_tangent_axis(spec.direction, rng)
                             : glm::normalize(spec.orbit_axis);
    a.orbit_speed = spec.orbit_speed > 0.0f ? spec.orbit_speed : uniform_float(rng, 0.03f, 0.09f);
  }
  // Needs the shape and tint set above, and overwrites a.radius with the bounding radius, which
  // the pickup chance below then uses.
  a.lobes = spawn_compound_asteroid_lobes(spec.radius, spec.material, a.shape, a.tint, rng, &a.radius);
  if (spec.may_hide_pickup != 0) {
    // The chance rises linearly from 5 percent at radius 0.15 to 12 percent at 0.43 and stays flat
    // outside; radius 0.29 gives 8.5 percent.
    const float t = std::clamp((a.radius - 0.15f) / 0.28f, 0.0f, 1.0f);
    const float chance = 0.05f + (0.12f - 0.05f) * t;
    if (uniform_float(rng) < chance) {
      const PickupKind kind = uniform_float(rng) >= 0.6f ? PickupKind::Rapid : PickupKind::Bomb;
      add_hidden_pickup_to_lobes(a.lobes, kind, rng);
    }
  }
  pool.push_back(a);
}

namespace detail {

// Only the direction of `point` matters, as the body is placed on the shell above it; a point near
// the origin adds nothing.
void spawn_mine_asteroid(AsteroidPool& pool, glm::vec3 point, std::mt19937& rng, bool mine) {
  const float len = glm::length(point);
  if (len < 1e-4f) return;
  const glm::vec3 d = point / len;
  // Derived from the direction without a draw, so the same point gives the same orbit.
  const glm::vec3 axis = glm::normalize(std::abs(d.y) >= 0.9f ? glm::cross(d, kX) : glm::cross(d, kY));
  Asteroid a;
  a.shape = draw_byte(rng, 6, 11);
  a.cut_variant = draw_byte(rng, 0, 3);
  a.tint = draw_byte(rng, 0, 2);
  a.state = AsteroidState::Orbiting;
  a.hp = 1.0f;
  a.material = AsteroidMaterial::Gold;
  a.position = kOrbitShell * d;
  a.velocity_or_axis = axis;
  a.radius = 0.15f;
  a.orbit_speed = 0.04f;
  a.orientation = random_asteroid_orientation(rng);
  a.spin_axis = random_tangent_axis(d, rng);
  a.spin_rate = 0.42f;
  // The flag selects the 12 second lifetime in the motion step. Without it the body is still small
  // enough to expire under the 60 second rule.
  a.flags = mine ? asteroid_flag(AsteroidFlags::Mine) : 0u;
  a.lobes = spawn_compound_asteroid_lobes(0.15f, AsteroidMaterial::Gold, a.shape, a.tint, rng, &a.radius);
  pool.push_back(a);
}

}  // namespace detail

}  // namespace zelvo
