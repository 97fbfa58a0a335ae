#pragma once
// Player shots against the asteroid field: the per-thread grid of asteroid
// centres, the swept segment-against-sphere test, lobe picking, damage by
// weapon and material with heat, shields, wounds, kills and pierce.

#include <array>
#include <cstddef>
#include <cstdint>
#include <random>
#include <vector>

#include <glm/vec3.hpp>

#include "asteroids/asteroid_pool.h"
#include "sim/effects.h"
#include "sim/records.h"

namespace zelvo {

inline constexpr float kAsteroidHitMargin = 0.04f;

struct AsteroidSweptHit {
  std::uint8_t hit = 0;
  glm::vec3 point{0.0f};
  glm::vec3 normal{1.0f, 0.0f, 0.0f};
};

struct SpatialHashEntry {
  std::uint64_t key = 0;    // packed cell of the asteroid's centre
  std::uint32_t index = 0;  // the asteroid's index in the live pool
  std::int32_t next = -1;   // next entry of the same bucket, -1 at the end
};

// An entry's key fields and pool index, for pools small enough to scan.
struct SpatialHashCell {
  std::uint32_t x = 0, y = 0, z = 0;
  std::uint32_t index = 0;
};

// Uniform grid of asteroid centres, cells of edge 0.5, chained buckets.
struct AsteroidSpatialHash {
  static constexpr std::size_t kBucketCount = 8192;
  std::array<std::int32_t, kBucketCount> heads;
  std::vector<SpatialHashEntry> entries;
  float max_radius = 0.0f;
  // The same entries grouped by bucket, ascending index within each bucket,
  // so that a query reads each bucket in order instead of chasing its chain
  // through the whole entry list. Built only for pools large enough to be
  // queried by cell (`bucket_begin` is empty otherwise).
  std::vector<std::uint32_t> bucket_begin;  // kBucketCount + 1 offsets
  std::vector<std::uint64_t> bucket_keys;
  std::vector<std::uint32_t> bucket_indices;
  // The entries of a pool too small for the bucket-ordered copy, unpacked
  // for the scan that serves its queries (empty for larger pools).
  std::vector<SpatialHashCell> small_cells;

  AsteroidSpatialHash() { heads.fill(-1); }
};

namespace detail {
// Cell coordinate floor(2 v); values beyond the 32-bit range saturate.
std::int32_t asteroid_cell_coord(float v);
// Three 21-bit fields, x lowest.
std::uint64_t asteroid_cell_key(std::int32_t cx, std::int32_t cy, std::int32_t cz);
// The first three steps of the 64-bit MurmurHash3 finaliser, masked.
std::size_t asteroid_cell_bucket(std::uint64_t key);

// Rebuilds the grid over the entries of positive radius, in index order.
void rebuild_asteroid_grid(AsteroidSpatialHash& hash, const AsteroidPool& live);
// The ascending indices of every entered asteroid the swept segment a -> b
// could reach (centres in its box widened by the largest radius and the margin).
void gather_asteroid_candidates(const AsteroidSpatialHash& hash, glm::vec3 a, glm::vec3 b,
                                std::vector<std::uint32_t>& out);

// A broad phase: fills `out` with the ascending pool indices a shot from a to b
// tests, from the grid built at the start of the pass.
using AsteroidCandidateGather = void (*)(const AsteroidSpatialHash& hash, glm::vec3 a, glm::vec3 b,
                                         std::vector<std::uint32_t>& out);

// Merges one hit (unit body-frame direction) into a wound list, keeping at
// most six wounds.
void record_wound_into(std::vector<AsteroidWound>& wounds, glm::vec3 dir, float radius, float weight,
                       float depth_increment);
// The whole hit pass below with another broad phase, so it can be checked
// against a plain one; the pass itself uses gather_asteroid_candidates.
std::size_t resolve_projectile_asteroid_hits_with(AsteroidCandidateGather gather, std::vector<Projectile>& shots,
                                                  AsteroidPool& live, ParticlePool& particles,
                                                  ShockwavePool& shockwaves, std::mt19937& rng, AsteroidPool& staging,
                                                  std::vector<PickupSpawn>& pickups, float heat_cap, bool no_damage);
}  // namespace detail

// First contact of the segment a -> b with the sphere of radius + 0.04 about
// `centre`; a segment that starts inside hits at a.
AsteroidSweptHit swept_projectile_asteroid_hit(glm::vec3 a, glm::vec3 b, glm::vec3 centre, float radius);

// The lobe of entry `index` that the segment hits (or, when it passes between
// them, the nearest one), with its contact in *out; -1 and *out untouched when
// `index` is not an entry or the body has no lobes.
std::int32_t pick_hit_lobe(const AsteroidPool& pool, std::size_t index, glm::vec3 a, glm::vec3 b,
                           AsteroidSweptHit* out);

// Records a hit at the world-space surface normal in the body's own wounds;
// a matched hit flashes the body.
void record_asteroid_wound(AsteroidPool& pool, std::size_t index, glm::vec3 normal, WeaponType weapon, float damage,
                           bool matched);

// Records a hit in one lobe's wounds and takes the damage from its hp; a
// matched hit flashes the lobe.
void record_asteroid_lobe_wound(AsteroidPool& pool, std::size_t index, std::size_t lobe, glm::vec3 normal,
                                WeaponType weapon, float damage, bool matched);

// The whole hit pass of one playing step. Returns the number of asteroids
// killed. On return killed bodies have left `live`, the bodies created during
// the pass (in `staging`) have joined it, and dead shots have left `shots`,
// the others keeping their order. With `no_damage` hit points stay unchanged
// while wounds, heat, shields and effects happen as usual.
std::size_t resolve_projectile_asteroid_hits(std::vector<Projectile>& shots, AsteroidPool& live,
                                             ParticlePool& particles, ShockwavePool& shockwaves, std::mt19937& rng,
                                             AsteroidPool& staging, std::vector<PickupSpawn>& pickups, float heat_cap,
                                             bool no_damage);

}  // namespace zelvo
