#include "asteroids/hits.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>

#include <glm/geometric.hpp>
#include <glm/gtc/quaternion.hpp>

#include "asteroids/asteroid_breakage.h"
#include "asteroids/asteroid_chunks.h"
#include "asteroids/debris.h"

namespace zelvo {

namespace {

constexpr float kBeamWoundRadius = 0.114f;
constexpr float kWoundRadius = 0.242f;
constexpr float kDepthPerDamage = 0.09f;
constexpr float kHitFlash = 0.12f;
constexpr float kWoundFresh = 0.2f;
constexpr float kWoundMergeAngle = 0.95f;
constexpr float kWoundGrowth = 0.018f;
constexpr float kWoundRadiusCap = 0.3f;
constexpr float kWoundDepthCap = 0.15f;

// Cell coordinates the 21-bit key fields can tell apart.
constexpr std::int32_t kGridMin = -(1 << 20);
constexpr std::int32_t kGridMax = (1 << 20) - 1;
constexpr std::uint64_t kKeyFieldMask = 0x1FFFFF;

// Below this many entries every query is cheaper as a scan of the entries, so
// the bucket-ordered copy is not built.
constexpr std::size_t kBucketLayoutMinEntries = 256;

struct DamageCell {
  float base;
  bool matched;
};

// Base damage of weapon (row: orbital, beam, shock) against material
// (column: rock, gold, ice); each weapon is matched against one material.
constexpr DamageCell kDamage[3][3] = {
    {{3.0f, true}, {1.0f, false}, {1.0f, false}},
    {{0.01875f, false}, {0.075f, true}, {0.01875f, false}},
    {{1.0f, false}, {1.0f, false}, {3.0f, true}},
};

struct ImpactEffect {
  glm::vec3 colour;
  int sparks;
  float speed;
  int chips;
};

constexpr ImpactEffect kImpact[3] = {
    {{4.0f, 2.0f, 0.5f}, 10, 0.4f, 5},   // orbital
    {{4.5f, 2.2f, 0.6f}, 10, 0.4f, 2},   // beam
    {{1.0f, 3.5f, 4.0f}, 8, 0.3f, 5},    // shock
};

constexpr glm::vec3 kShieldHitColour{0.7f, 2.6f, 3.4f};
constexpr glm::vec3 kShieldBreakColour{1.4f, 3.8f, 4.6f};

bool finite(glm::vec3 v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

}  // namespace

namespace detail {

void rebuild_asteroid_grid(AsteroidSpatialHash& hash, const AsteroidPool& live) {
  hash.entries.clear();
  hash.heads.fill(-1);
  hash.max_radius = 0.0f;
  hash.entries.reserve(live.size());
  for (std::size_t i = 0; i < live.size(); ++i) {
    const float r = live.radius[i];
    if (!(r > 0.0f)) continue;
    if (r > hash.max_radius) hash.max_radius = r;
    const glm::vec3 p = live.position[i];
    const std::uint64_t key = detail::asteroid_cell_key(detail::asteroid_cell_coord(p.x), detail::asteroid_cell_coord(p.y),
                                                        detail::asteroid_cell_coord(p.z));
    const std::size_t bucket = detail::asteroid_cell_bucket(key);
    hash.entries.push_back(SpatialHashEntry{key, static_cast<std::uint32_t>(i), hash.heads[bucket]});
    hash.heads[bucket] = static_cast<std::int32_t>(hash.entries.size() - 1);
  }

  // Counting sort by bucket; entries are visited in ascending index order, so
  // each bucket's run stays ascending.
  if (hash.entries.size() < kBucketLayoutMinEntries) {
    hash.bucket_begin.clear();
    hash.small_cells.clear();
    for (const SpatialHashEntry& e : hash.entries) {
      hash.small_cells.push_back(SpatialHashCell{static_cast<std::uint32_t>(e.key & kKeyFieldMask),
                                                 static_cast<std::uint32_t>((e.key >> 21) & kKeyFieldMask),
                                                 static_cast<std::uint32_t>((e.key >> 42) & kKeyFieldMask), e.index});
    }
    return;
  }
  hash.small_cells.clear();
  std::vector<std::uint32_t>& begin = hash.bucket_begin;
  begin.assign(AsteroidSpatialHash::kBucketCount + 1, 0u);
  for (const SpatialHashEntry& e : hash.entries) ++begin[detail::asteroid_cell_bucket(e.key) + 1];
  for (std::size_t b = 1; b <= AsteroidSpatialHash::kBucketCount; ++b) begin[b] += begin[b - 1];
  hash.bucket_keys.resize(hash.entries.size());
  hash.bucket_indices.resize(hash.entries.size());
  for (const SpatialHashEntry& e : hash.entries) {
    const std::uint32_t slot = begin[detail::asteroid_cell_bucket(e.key)]++;
    hash.bucket_keys[slot] = e.key;
    hash.bucket_indices[slot] = e.index;
  }
  // Each offset now holds the end of its bucket: shift them back to starts.
  for (std::size_t b = AsteroidSpatialHash::kBucketCount; b > 0; --b) begin[b] = begin[b - 1];
  begin[0] = 0;
}

namespace {

// A shot's box of cells, as ranges of the key fields. Key fields of cells in
// the grid's range grow with the cell, so "the key is one of the box's cells"
// is the same as "each field lies in the box's range" on every axis.
struct KeyBox {
  std::uint64_t lo[3];
  std::uint64_t span[3];  // hi - lo

  bool holds(std::uint64_t key) const {
    return ((key & kKeyFieldMask) - lo[0] <= span[0]) & (((key >> 21) & kKeyFieldMask) - lo[1] <= span[1]) &
           (((key >> 42) & kKeyFieldMask) - lo[2] <= span[2]);
  }
};

// Filters the entries (or their unpacked copy for a small pool), which are in
// ascending index order, so the result needs no sort. Writes every index and
// moves the end on only for those in the box: no branch to mispredict on a
// crowded field.
void scan_entries_in_box(const AsteroidSpatialHash& hash, const KeyBox& box, std::vector<std::uint32_t>& out) {
  std::size_t n = 0;
  if (hash.small_cells.size() != hash.entries.size()) {
    out.resize(hash.entries.size());
    std::uint32_t* dst = out.data();
    for (const SpatialHashEntry& e : hash.entries) {
      dst[n] = e.index;
      n += box.holds(e.key) ? 1u : 0u;
    }
    out.resize(n);
    return;
  }
  out.resize(hash.small_cells.size());
  std::uint32_t* dst = out.data();
  const auto lx = static_cast<std::uint32_t>(box.lo[0]), sx = static_cast<std::uint32_t>(box.span[0]);
  const auto ly = static_cast<std::uint32_t>(box.lo[1]), sy = static_cast<std::uint32_t>(box.span[1]);
  const auto lz = static_cast<std::uint32_t>(box.lo[2]), sz = static_cast<std::uint32_t>(box.span[2]);
  for (const SpatialHashCell& c : hash.small_cells) {
    dst[n] = c.index;
    n += ((c.x - lx <= sx) & (c.y - ly <= sy) & (c.z - lz <= sz)) ? 1u : 0u;
  }
  out.resize(n);
}

// Rough cost of looking one cell up in the buckets, counted in entries a
// plain scan filters in the same time. Below that ratio the scan is cheaper.
constexpr double kCellCostInEntries = 6.0;

}  // namespace

// The asteroids whose centres lie in the box the shot's segment can reach,
// ascending. A box that the key fields cannot represent takes every entered
// asteroid instead: those outside the box fail the swept test anyway, and the
// cell loop can never run away on a huge position. A box of many cells for
// few asteroids filters the entries directly, which gives the same list.
void gather_asteroid_candidates(const AsteroidSpatialHash& hash, glm::vec3 a, glm::vec3 b,
                                std::vector<std::uint32_t>& out) {
  out.clear();
  if (hash.entries.empty()) return;
  const float m = kAsteroidHitMargin + hash.max_radius;
  const glm::vec3 lo = glm::min(a, b) - m;
  const glm::vec3 hi = glm::max(a, b) + m;
  const glm::vec3 lo_cell = glm::floor(2.0f * lo);
  const glm::vec3 hi_cell = glm::floor(2.0f * hi);
  double cells = 1.0;
  for (int axis = 0; axis < 3; ++axis) {
    const float l = lo_cell[axis];
    const float h = hi_cell[axis];
    if (!(l >= static_cast<float>(kGridMin) && h <= static_cast<float>(kGridMax))) {
      out.reserve(hash.entries.size());
      for (const SpatialHashEntry& e : hash.entries) out.push_back(e.index);
      return;  // entered in ascending index order
    }
    cells *= static_cast<double>(h) - static_cast<double>(l) + 1.0;
  }
  const auto x0 = static_cast<std::int32_t>(lo_cell.x);
  const auto y0 = static_cast<std::int32_t>(lo_cell.y);
  const auto z0 = static_cast<std::int32_t>(lo_cell.z);
  const auto x1 = static_cast<std::int32_t>(hi_cell.x);
  const auto y1 = static_cast<std::int32_t>(hi_cell.y);
  const auto z1 = static_cast<std::int32_t>(hi_cell.z);
  if (hash.bucket_begin.empty() || cells * kCellCostInEntries >= static_cast<double>(hash.entries.size())) {
    const std::uint64_t lo_key = asteroid_cell_key(x0, y0, z0);
    const std::uint64_t hi_key = asteroid_cell_key(x1, y1, z1);
    KeyBox box{};
    for (int axis = 0; axis < 3; ++axis) {
      box.lo[axis] = (lo_key >> (21 * axis)) & kKeyFieldMask;
      box.span[axis] = ((hi_key >> (21 * axis)) & kKeyFieldMask) - box.lo[axis];
    }
    scan_entries_in_box(hash, box, out);
    return;
  }

  // A cell's entries are those of its bucket with its key. The cells' runs
  // interleave, so the list needs ordering at the end.
  for (std::int32_t z = z0; z <= z1; ++z) {
    for (std::int32_t y = y0; y <= y1; ++y) {
      for (std::int32_t x = x0; x <= x1; ++x) {
        const std::uint64_t key = asteroid_cell_key(x, y, z);
        const std::size_t bucket = asteroid_cell_bucket(key);
        const std::uint32_t end = hash.bucket_begin[bucket + 1];
        for (std::uint32_t k = hash.bucket_begin[bucket]; k < end; ++k)
          if (hash.bucket_keys[k] == key) out.push_back(hash.bucket_indices[k]);
      }
    }
  }
  // A short list sorts quickly; a long one is put in order through a bit set
  // over the pool, read back word by word and cleared as it is read.
  const std::size_t words = (static_cast<std::size_t>(hash.entries.back().index) >> 6) + 1;
  if (out.size() * 8 < words) {
    std::sort(out.begin(), out.end());
    return;
  }
  thread_local std::vector<std::uint64_t> marks;
  if (marks.size() < words) marks.resize(words, 0);
  std::uint64_t* mark = marks.data();
  std::size_t first_word = words;
  std::size_t last_word = 0;
  for (const std::uint32_t index : out) {
    const std::size_t w = index >> 6;
    mark[w] |= std::uint64_t{1} << (index & 63u);
    first_word = std::min(first_word, w);
    last_word = std::max(last_word, w);
  }
  std::uint32_t* dst = out.data();
  for (std::size_t w = first_word; w <= last_word && w < words; ++w) {
    std::uint64_t bits = mark[w];
    mark[w] = 0;
    while (bits != 0) {
      *dst++ = static_cast<std::uint32_t>((w << 6) + static_cast<std::size_t>(std::countr_zero(bits)));
      bits &= bits - 1;
    }
  }
}

}  // namespace detail

namespace {

glm::vec3 to_body_frame(const AsteroidPool& pool, std::size_t index, glm::vec3 normal) {
  const glm::vec3 unit = normal / glm::length(normal);
  return glm::normalize(glm::conjugate(pool.orientation[index]) * unit);
}

float wound_radius(WeaponType weapon) { return weapon == WeaponType::Beam ? kBeamWoundRadius : kWoundRadius; }

}  // namespace

namespace detail {

std::int32_t asteroid_cell_coord(float v) {
  const float f = std::floor(2.0f * v);
  if (!(f == f)) return 0;
  if (f <= -2147483648.0f) return std::numeric_limits<std::int32_t>::min();
  if (f >= 2147483648.0f) return std::numeric_limits<std::int32_t>::max();
  return static_cast<std::int32_t>(f);
}

std::uint64_t asteroid_cell_key(std::int32_t cx, std::int32_t cy, std::int32_t cz) {
  const auto field = [](std::int32_t c) {
    return static_cast<std::uint64_t>(static_cast<std::int64_t>(c) + (1 << 20)) & 0x1FFFFFu;
  };
  return field(cx) | (field(cy) << 21) | (field(cz) << 42);
}

std::size_t asteroid_cell_bucket(std::uint64_t key) {
  std::uint64_t h = key ^ (key >> 33);
  h *= 0xff51afd7ed558ccdull;
  h ^= h >> 33;
  return static_cast<std::size_t>(h & (AsteroidSpatialHash::kBucketCount - 1));
}

void record_wound_into(std::vector<AsteroidWound>& wounds, glm::vec3 dir, float radius, float weight,
                       float depth_increment) {
  std::size_t target = wounds.size();
  float best = -std::numeric_limits<float>::infinity();
  for (std::size_t k = 0; k < wounds.size(); ++k) {
    const AsteroidWound& w = wounds[k];
    const float len = glm::length(w.dir);
    if (w.radius <= 0.0f || len < 1e-5f) continue;
    const float c = glm::dot(w.dir / len, dir);
    if (c >= std::cos(kWoundMergeAngle * std::max(radius, w.radius)) && c > best) {
      best = c;
      target = k;
    }
  }
  if (target == wounds.size()) wounds.push_back(AsteroidWound{dir, radius, 0.0f, 0.0f, 0.0f});
  AsteroidWound& w = wounds[target];
  const AsteroidWound old = w;
  w.fresh = kWoundFresh;
  w.radius = std::min(kWoundRadiusCap, std::max(old.radius, radius + kWoundGrowth * old.weight));
  w.dir = glm::normalize(old.dir * old.weight + dir * weight);
  w.weight = old.weight + weight;
  w.depth = std::min(kWoundDepthCap, old.depth + depth_increment);
  if (wounds.size() > kMaxAsteroidWounds) {
    std::size_t weakest = 0;
    for (std::size_t k = 1; k < wounds.size(); ++k)
      if (wounds[k].weight < wounds[weakest].weight) weakest = k;
    wounds.erase(wounds.begin() + static_cast<std::ptrdiff_t>(weakest));
  }
}

}  // namespace detail

AsteroidSweptHit swept_projectile_asteroid_hit(glm::vec3 a, glm::vec3 b, glm::vec3 centre, float radius) {
  AsteroidSweptHit result;
  if (!(radius > 0.0f)) return result;
  const float r = radius + kAsteroidHitMargin;
  const glm::vec3 e = a - centre;
  const float h = glm::dot(e, e);
  if (r * r >= h) {
    result.hit = 1;
    result.point = a;
    result.normal = h > 1e-10f ? e / glm::length(e) : glm::vec3(1.0f, 0.0f, 0.0f);
    return result;
  }
  const glm::vec3 d = b - a;
  const float o = glm::dot(d, d);
  if (o < 1e-12f) return result;
  const float bq = 2.0f * glm::dot(e, d);
  const float disc = bq * bq - 4.0f * o * (h - r * r);
  // Written so that a NaN (from a segment so long its squares overflow) misses.
  if (!(disc >= 0.0f)) return result;
  const float t = (-bq - std::sqrt(disc)) / (2.0f * o);
  if (!(t >= 0.0f && t <= 1.0f)) return result;
  result.hit = 1;
  result.point = a + t * d;
  const glm::vec3 out = result.point - centre;
  const float len = glm::length(out);
  result.normal = len > 1e-5f ? out / len : glm::vec3(1.0f, 0.0f, 0.0f);
  return result;
}

std::int32_t pick_hit_lobe(const AsteroidPool& pool, std::size_t index, glm::vec3 a, glm::vec3 b,
                           AsteroidSweptHit* out) {
  if (index >= pool.size() || pool.lobes[index].empty()) return -1;
  const std::vector<AsteroidLobe>& lobes = pool.lobes[index];
  const glm::vec3 body = pool.position[index];
  const glm::quat q = pool.orientation[index];

  std::int32_t best = -1;
  float best_d2 = std::numeric_limits<float>::infinity();
  AsteroidSweptHit best_hit;
  for (std::size_t k = 0; k < lobes.size(); ++k) {
    if (!(lobes[k].radius > 0.0f)) continue;
    const glm::vec3 w = body + q * lobes[k].offset;
    const AsteroidSweptHit hit = swept_projectile_asteroid_hit(a, b, w, lobes[k].radius);
    if (hit.hit == 0) continue;
    const glm::vec3 to_a = hit.point - a;
    const float d2 = glm::dot(to_a, to_a);
    if (d2 < best_d2) {
      best_d2 = d2;
      best = static_cast<std::int32_t>(k);
      best_hit = hit;
    }
  }
  if (best >= 0) {
    if (out != nullptr) *out = best_hit;
    return best;
  }

  // The segment passes between the lobes: take the lobe nearest to it.
  const glm::vec3 d = b - a;
  const float dd = glm::dot(d, d);
  std::size_t nearest = 0;
  float nearest_d2 = std::numeric_limits<float>::infinity();
  glm::vec3 nearest_q = a;
  glm::vec3 nearest_w(0.0f);
  for (std::size_t k = 0; k < lobes.size(); ++k) {
    const glm::vec3 w = body + q * lobes[k].offset;
    glm::vec3 probe = a;
    if (dd > 1e-10f) probe = a + std::clamp(glm::dot(w - a, d) / dd, 0.0f, 1.0f) * d;
    const glm::vec3 diff = probe - w;
    const float d2 = glm::dot(diff, diff);
    if (d2 < nearest_d2) {
      nearest_d2 = d2;
      nearest = k;
      nearest_q = probe;
      nearest_w = w;
    }
  }
  const glm::vec3 diff = nearest_q - nearest_w;
  const float len = glm::length(diff);
  glm::vec3 n;
  if (len >= 1e-5f) {
    n = diff / len;
  } else {
    const float dl = std::sqrt(dd);
    n = dl > 0.0f ? -d / dl : glm::vec3(1.0f, 0.0f, 0.0f);
  }
  if (out != nullptr) {
    out->hit = 1;
    out->point = nearest_w + n * lobes[nearest].radius;
    out->normal = n;
  }
  return static_cast<std::int32_t>(nearest);
}

void record_asteroid_wound(AsteroidPool& pool, std::size_t index, glm::vec3 normal, WeaponType weapon, float damage,
                           bool matched) {
  if (index >= pool.size() || glm::length(normal) < 1e-5f || !(damage > 0.0f)) return;
  const glm::vec3 dir = to_body_frame(pool, index, normal);
  detail::record_wound_into(pool.wounds[index], dir, wound_radius(weapon), damage, kDepthPerDamage * damage);
  if (matched) pool.hit_flash[index] = kHitFlash;
}

void record_asteroid_lobe_wound(AsteroidPool& pool, std::size_t index, std::size_t lobe, glm::vec3 normal,
                                WeaponType weapon, float damage, bool matched) {
  if (index >= pool.size() || lobe >= pool.lobes[index].size() || glm::length(normal) < 1e-5f || !(damage > 0.0f))
    return;
  const glm::vec3 dir = to_body_frame(pool, index, normal);
  AsteroidLobe& l = pool.lobes[index][lobe];
  detail::record_wound_into(l.wounds, dir, wound_radius(weapon), damage, kDepthPerDamage * damage);
  l.hp -= damage;
  if (matched) l.flash = kHitFlash;
}

std::size_t resolve_projectile_asteroid_hits(std::vector<Projectile>& shots, AsteroidPool& live,
                                             ParticlePool& particles, ShockwavePool& shockwaves, std::mt19937& rng,
                                             AsteroidPool& staging, std::vector<PickupSpawn>& pickups, float heat_cap,
                                             bool no_damage) {
  return detail::resolve_projectile_asteroid_hits_with(detail::gather_asteroid_candidates, shots, live, particles,
                                                       shockwaves, rng, staging, pickups, heat_cap, no_damage);
}

std::size_t detail::resolve_projectile_asteroid_hits_with(AsteroidCandidateGather gather,
                                                          std::vector<Projectile>& shots, AsteroidPool& live,
                                                          ParticlePool& particles, ShockwavePool& shockwaves,
                                                          std::mt19937& rng, AsteroidPool& staging,
                                                          std::vector<PickupSpawn>& pickups, float heat_cap,
                                                          bool no_damage) {
  if (shots.empty() || live.empty()) return 0;
  staging.clear();

  // Per thread, reused from pass to pass so a warm pass allocates nothing.
  thread_local AsteroidSpatialHash hash;
  thread_local std::vector<std::uint32_t> candidates;
  detail::rebuild_asteroid_grid(hash, live);

  std::size_t kills = 0;
  for (Projectile& shot : shots) {
    if (shot.life <= 0.0f) continue;
    const auto weapon = static_cast<std::size_t>(shot.weapon);
    // A shot that is not one of the three weapons, or whose positions are not
    // finite, hits nothing.
    if (weapon >= 3) continue;
    const glm::vec3 a = shot.previous_position;
    const glm::vec3 b = shot.position;
    if (!finite(a) || !finite(b)) continue;
    gather(hash, a, b, candidates);

    for (const std::uint32_t ci : candidates) {
      const std::size_t i = ci;
      if (!(live.radius[i] > 0.0f)) continue;  // killed earlier in this pass
      const AsteroidSweptHit body_hit = swept_projectile_asteroid_hit(a, b, live.position[i], live.radius[i]);
      if (body_hit.hit == 0) continue;
      AsteroidSweptHit lobe_hit;
      const std::int32_t lobe = pick_hit_lobe(live, i, a, b, &lobe_hit);
      const AsteroidSweptHit& contact = lobe >= 0 ? lobe_hit : body_hit;
      const glm::vec3 P = contact.point;
      const glm::vec3 N = contact.normal;

      const AsteroidMaterial material = live.material[i];
      const auto column = static_cast<std::size_t>(material);
      const DamageCell cell = column < 3 ? kDamage[weapon][column] : DamageCell{0.0f, false};

      if (!cell.matched && has_asteroid_flag(live.flags[i], AsteroidFlags::Shielded) &&
          live.shield_charges[i] > 0.0f) {
        live.shield_charges[i] = std::max(0.0f, live.shield_charges[i] - 1.0f);
        emit_impact_burst(particles, P, kShieldHitColour, 6, 0.35f, 0.25f, rng);
        if (live.shield_charges[i] <= 0.0f) emit_impact_burst(particles, P, kShieldBreakColour, 14, 0.55f, 0.35f, rng);
        shot.life = -1.0f;
        break;
      }

      const float damage = cell.base * (1.0f + 0.5f * std::floor(std::max(0.0f, live.heat[i])));
      if (shot.weapon == WeaponType::Shock) live.heat[i] = std::min(heat_cap, live.heat[i] + 1.0f);

      if (lobe >= 0) {
        AsteroidLobe& hit_lobe = live.lobes[i][static_cast<std::size_t>(lobe)];
        const float saved_hp = hit_lobe.hp;
        record_asteroid_lobe_wound(live, i, static_cast<std::size_t>(lobe), N, shot.weapon, damage, cell.matched);
        if (no_damage) {
          live.lobes[i][static_cast<std::size_t>(lobe)].hp = saved_hp;
        } else {
          float total = 0.0f;
          for (const AsteroidLobe& l : live.lobes[i]) total += std::max(0.0f, l.hp);
          live.hp[i] = total;
        }
      } else {
        if (!no_damage) live.hp[i] -= damage;
        record_asteroid_wound(live, i, N, shot.weapon, damage, cell.matched);
      }

      const ImpactEffect& fx = kImpact[weapon];
      emit_impact_burst(particles, P, fx.colour, fx.sparks, fx.speed, 0.3f, rng);
      emit_rock_chips(particles, P, N, material, fx.chips, 0.55f, 0.7f, rng);

      const bool destroyed = process_lobe_breakage(live, i, staging, particles, shockwaves, rng, pickups);
      if (!destroyed) {
        shot.life = -1.0f;
        break;
      }

      const glm::vec3 X = live.position[i];
      const float R = live.radius[i];
      emit_kill_burst(particles, X, material, R, rng);
      emit_dust_cloud(particles, X, material, R, rng);
      emit_shockwave(shockwaves, X, R, asteroid_glow_colour(material), std::clamp(R / 0.43f, 0.4f, 1.5f));
      if (has_asteroid_flag(live.flags[i], AsteroidFlags::SplitsOnKill)) {
        const glm::vec3 wound_dir = strongest_asteroid_wound_dir(live, i);
        emit_split_chunks(staging, particles, X, R, live.shape[i], live.cut_variant[i], live.tint[i], material, rng,
                          live.orientation[i], wound_dir);
      }
      live.radius[i] = -1.0f;
      ++kills;
      if (!spend_pierce(shot)) {
        shot.life = -1.0f;
        break;
      }
    }
  }

  for (std::size_t i = live.size(); i-- > 0;)
    if (live.radius[i] <= 0.0f) live.swap_pop(i);
  live.append(staging);
  std::erase_if(shots, [](const Projectile& p) { return p.life <= 0.0f; });
  return kills;
}

}  // namespace zelvo
