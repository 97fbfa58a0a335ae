/*
 * Turns destroyed bodies into debris. The blast walk tests each body against a sphere: an intact
 * one in reach sheds its hidden pickups and splits into drifting chunks, while a cut piece ends as
 * rock chips. During the walk the dead are only marked by a negative radius and the chunks gather
 * in a separate pool, so indices stay valid. Afterwards the dead are removed first and the chunks
 * appended second. Chunks carry the Drifting state, which a later blast passes over.
 */
#include "asteroids/asteroid_chunks.h"

#include <algorithm>
#include <cmath>

#include "asteroids/asteroid_breakage.h"
#include "asteroids/debris.h"
#include "asteroids/asteroid_mesh.h"
#include "asteroids/spawning.h"
#include "sim/random.h"

namespace zelvo {
namespace {

constexpr int kChunksPerSplit = 3;
constexpr float kChunkPull = 0.45f;
constexpr float kChunkRadiusFactor = 0.55f;
constexpr float kChunkCentreFactor = 0.4f;
constexpr float kSmallestChunkRadius = 0.1f;
constexpr int kChunkShapeDraws = 4;
constexpr AsteroidWound kChunkWound{glm::vec3(0.0f), 0.22f, 0.08f, 3.0f, 0.8f};

const glm::vec3 kUnitX(1.0f, 0.0f, 0.0f);
const glm::vec3 kUnitY(0.0f, 1.0f, 0.0f);

glm::vec3 normalized(glm::vec3 v) { return v / glm::length(v); }

glm::vec3 reference_axis(glm::vec3 n) { return std::fabs(n.y) < 0.9f ? kUnitY : kUnitX; }

// The cut variant whose axes line up best with the wound: the 12 axes are
// taken variant by variant, the earlier axis winning a tie.
std::uint8_t cut_variant_facing(glm::vec3 wound_dir) {
  // The dot product is signed, so an axis pointing away from the wound scores low. A zero
  // direction must be ruled out beforehand.
  const glm::vec3 u = normalized(wound_dir);
  std::size_t best_variant = 0;
  float best = -INFINITY;
  bool any = false;
  for (std::size_t v = 0; v < detail::kAsteroidChunkAxisVariants.size(); ++v) {
    for (const glm::vec3& axis : detail::kAsteroidChunkAxisVariants[v]) {
      const float d = glm::dot(axis, u);
      if (!any || d > best) {
        best = d;
        best_variant = v;
        any = true;
      }
    }
  }
  return static_cast<std::uint8_t>(best_variant);
}

}  // namespace

void emit_split_chunks(AsteroidPool& out, ParticlePool& particles, glm::vec3 position, float radius,
                       std::uint8_t shape, std::uint8_t cut_variant, std::uint8_t tint, AsteroidMaterial material,
                       std::mt19937& rng, glm::quat orientation, glm::vec3 wound_dir) {
  if (glm::length(position) < 1e-4f) return;
  const glm::vec3 n = normalized(position);

  glm::vec3 d = glm::length(wound_dir) > 1e-5f ? orientation * normalized(wound_dir) : random_unit_direction(rng);
  if (glm::length(d) < 1e-5f) d = n;
  d = normalized(d);
  const glm::vec3 t1 = normalized(glm::cross(d, reference_axis(d)));
  const glm::vec3 t2 = normalized(glm::cross(d, t1));

  const std::uint8_t base = asteroid_shape_base(material);
  for (int k = 0; k < kChunksPerSplit; ++k) {
    const float theta = (static_cast<float>(k) / 3.0f) * 6.2831855f + 0.6f * uniform_float(rng);
    // Three headings about 120 degrees apart circle d, each turned a little at random. The 0.45
    // share of d tips them forward: the sum is about 1.10 long, so chunks leave roughly 66 degrees
    // off d.
    glm::vec3 c = kChunkPull * d + std::cos(theta) * t1 + std::sin(theta) * t2;
    if (glm::length(c) < 1e-5f) c = random_unit_direction(rng);
    c = normalized(c);

    const float r = kChunkRadiusFactor * radius;
    const glm::vec3 p = position + kChunkCentreFactor * radius * c;
    // All three chunks share one size, so a body yields either chunks or sprays: radius 0.2 gives
    // chunks of 0.11, while 0.18 would give 0.099 and ends as chips.
    if (r < kSmallestChunkRadius) {
      emit_rock_chips(particles, p, c, material, 8, 0.55f, 0.7f, rng);
      continue;
    }

    // Orbit about an axis tangent to the shell at the parent.
    glm::vec3 u = random_unit_direction(rng);
    // Dropping the radial part leaves a vector perpendicular to n. A draw nearly parallel to n
    // leaves almost nothing, so a fixed tangent replaces it.
    u = u - n * glm::dot(n, u);
    if (glm::length(u) < 1e-4f) u = glm::cross(n, reference_axis(n));
    const glm::vec3 axis = normalized(u);

    // A different rock of the same material, when a few draws find one.
    auto s = static_cast<std::uint8_t>(base + uniform_int(rng, 0, 5));
    for (int draws = 1; s == shape && draws < kChunkShapeDraws; ++draws) {
      s = static_cast<std::uint8_t>(base + uniform_int(rng, 0, 5));
    }

    Asteroid chunk;
    chunk.state = AsteroidState::Drifting;
    chunk.shape = s;
    chunk.cut_variant = cut_variant;
    chunk.tint = tint;
    chunk.material = material;
    chunk.hp = 1.0f;
    chunk.position = p;
    chunk.velocity_or_axis = axis;
    chunk.radius = r;
    chunk.orbit_speed = uniform_float(rng, 0.15f, 0.30f);
    // The wound below is turned into the body frame with this same orientation, so the two must
    // stay in step.
    chunk.orientation = orientation;
    chunk.spin_axis = random_tangent_axis(c, rng);
    chunk.spin_rate = uniform_float(rng, 0.18f, 0.42f) * 1.35f;
    chunk.trail_timer = 1.0f;
    // The broken face points back toward where the parent's centre was.
    const glm::vec3 w = glm::conjugate(orientation) * -c;
    if (glm::length(w) > 1e-5f) {
      AsteroidWound wound = kChunkWound;
      wound.dir = normalized(w);
      chunk.wounds.push_back(wound);
    }
    out.push_back(chunk);
  }
}

std::size_t kill_asteroids_in_radius(AsteroidPool& pool, ParticlePool& particles, ShockwavePool& shockwaves,
                                     glm::vec3 centre, float radius, std::mt19937& rng, AsteroidPool& staging,
                                     std::vector<PickupSpawn>& pickups) {
  if (!(radius > 0.0f) || pool.empty()) return 0;
  staging.clear();

  std::size_t killed = 0;
  const std::size_t n = pool.size();
  for (std::size_t i = 0; i < n; ++i) {
    const float r = pool.radius[i];
    if (r <= 0.0f || pool.state[i] == AsteroidState::Drifting) continue;
    const glm::vec3 to_centre = pool.position[i] - centre;
    const float reach = r + radius;
    // Exact contact counts as a hit. Radius 0.3 and blast 1.0 reach 1.3: a centre 1.2 away is
    // destroyed, one 1.4 away is spared.
    if (!(glm::dot(to_centre, to_centre) <= reach * reach)) continue;

    const glm::vec3 p = pool.position[i];
    const AsteroidMaterial material = pool.material[i];
    const glm::quat q = pool.orientation[i];
    if (pool.piece[i] != 0) {
      // A cut piece has nothing left to split: it just crumbles.
      const glm::vec3 dir = glm::length(p) > 1e-4f ? normalized(p) : kUnitY;
      emit_rock_chips(particles, p, dir, material, 12, 0.66f, 0.7f, rng);
    } else {
      release_hidden_pickups_from_lobes(pool.lobes[i], p, q, pickups);
      const glm::vec3 w = strongest_asteroid_wound_dir(pool, i);
      // The wound only chooses the cut; the zero direction passed below still scatters the chunks
      // around a random axis.
      if (glm::length(w) > 1e-5f) pool.cut_variant[i] = cut_variant_facing(w);
      emit_split_chunks(staging, particles, p, r, pool.shape[i], pool.cut_variant[i], pool.tint[i], material, rng, q,
                        glm::vec3(0.0f));
      emit_kill_burst(particles, p, material, r, rng);
      emit_dust_cloud(particles, p, material, r, rng);
      // Strength follows size within limits: radius 0.43 gives 1.0, below 0.172 it stays at 0.4
      // and above 0.645 at 1.5.
      emit_shockwave(shockwaves, p, r, asteroid_glow_colour(material), std::clamp(r / 0.43f, 0.4f, 1.5f));
    }
    pool.radius[i] = -1.0f;
    ++killed;
  }

  // Going from the top down keeps the indices still to be visited valid. Bodies whose radius was
  // already zero or less on entry go too, without being counted.
  for (std::size_t i = n; i-- > 0;) {
    if (pool.radius[i] <= 0.0f) pool.swap_pop(i);
  }
  pool.append(staging);
  return killed;
}

}  // namespace zelvo
