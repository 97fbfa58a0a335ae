/*
 * Breaks up an asteroid body made of lobes once some of them have run out of hit points. The main
 * routine marks the dead lobes, scars the living ones that touched them, spills the dead ones'
 * hidden pickups, and groups what is left by neighbour links. A single group is re-centred in
 * place; of several, the one with the largest extent keeps the pool slot and the others go to the
 * staging pool as bodies of their own. Lobe offsets are relative to the body's position, so every
 * regrouping shifts both by the same centroid.
 */
#include "asteroids/asteroid_breakage.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "asteroids/debris.h"
#include "asteroids/spawning.h"
#include "sim/random.h"

namespace zelvo {
namespace {

// Below 1, so two lobes must overlap a little to count as touching.
constexpr float kTouchFactor = 0.95f;
constexpr float kMinCentreDistance2 = 1e-10f;
// The zero direction is a placeholder; each scar gets its own before it is stored.
constexpr AsteroidWound kScarWound{glm::vec3(0.0f), 0.3f, 0.15f, 3.0f, 0.0f};
constexpr float kExposureInset = 0.035f;
constexpr int kSeamChips = 6;
constexpr float kSeamChipSpeed = 0.495f;
constexpr int kDeadLobeChips = 12;
constexpr float kDeadLobeChipSpeed = 0.605f;
constexpr float kChipLife = 0.7f;
constexpr float kSeparationNudge = 0.018f;
constexpr float kSeparationKick = 1.8f;
constexpr float kSeparationTilt = 0.85f;
constexpr float kOrbitShellRadius = 2.48f;

const glm::vec3 kUnitX(1.0f, 0.0f, 0.0f);
const glm::vec3 kUnitY(0.0f, 1.0f, 0.0f);

// The vector must not be zero, as the division has no guard.
glm::vec3 normalized(glm::vec3 v) { return v / glm::length(v); }

// The constant factor of a sphere's volume is left out, since only ratios of weights matter.
float lobe_volume_weight(const AsteroidLobe& lobe) { return lobe.radius * lobe.radius * lobe.radius; }

bool lobe_dead(const AsteroidLobe& lobe) { return lobe.hp <= 0.0f; }  // NaN counts as living

// The product ranges from 0.45 to 1.05.
float draw_spin_rate(std::mt19937& rng) { return uniform_float(rng, 0.18f, 0.42f) * 2.5f; }

float draw_separation_orbit_speed(std::mt19937& rng) { return uniform_float(rng, 0.28f, 0.42f); }

glm::vec3 radial_or_up(glm::vec3 position) {
  return glm::length(position) > 1e-5f ? normalized(position) : kUnitY;
}

// A unit vector perpendicular to `a` and, when given, to `b`: the orbit axis
// that carries a body at `a` along `b`.
glm::vec3 perpendicular_from(glm::vec3 a, glm::vec3 b) {
  const float len_a = glm::length(a);
  const glm::vec3 n = len_a > 1e-5f ? normalized(a) : glm::vec3(0.0f, 0.0f, 1.0f);
  if (glm::length(b) >= 1e-5f) return normalized(glm::cross(n, normalized(b)));
  if (len_a > 1e-5f) {
    // The reference switches to X once n is within about 26 degrees of the Y axis (cosine 0.9),
    // because the cross product of nearly parallel vectors is too short to normalise well.
    const glm::vec3 ref = std::fabs(n.y) < 0.9f ? kUnitY : kUnitX;
    const glm::vec3 t = normalized(glm::cross(n, ref));
    return normalized(glm::cross(n, t));
  }
  return {0.0f, -1.0f, 0.0f};
}

// What a breakage call knows while it pushes parts apart.
struct Breakage {
  glm::quat orientation;  // the body's, at entry
  glm::vec3 dead_centre;  // world
  // A reference, so even the const methods below advance the caller's generator.
  std::mt19937& rng;

  // Unit direction tangent to the sphere through p, pointing from the broken
  // region toward the part, tilted sideways by up to atan(0.85).
  glm::vec3 separation_direction(glm::vec3 p, glm::vec3 v) const {
    const glm::vec3 n = glm::length(p) > 1e-5f ? normalized(p) : glm::vec3(0.0f, 0.0f, 1.0f);
    // `v` is in the body's frame and everything else here is in world space. When the part's
    // centre coincides with the break, the world positions supply the direction instead.
    glm::vec3 d = orientation * v;
    if (glm::length(d) < 1e-5f) d = p - dead_centre;
    // Removes the radial component, which leaves only movement along the sphere.
    d = d - n * glm::dot(n, d);
    glm::vec3 t;
    if (glm::length(d) >= 1e-4f) {
      t = normalized(d);
    } else {
      // The push was purely radial, so a random direction is flattened the same way; if that
      // vanishes too, a fixed tangent is used.
      glm::vec3 r = random_unit_direction(rng);
      r = r - n * glm::dot(n, r);
      if (glm::length(r) >= 1e-4f) {
        t = normalized(r);
      } else {
        const glm::vec3 ref = std::fabs(n.y) < 0.9f ? kUnitY : kUnitX;
        t = normalized(glm::cross(n, ref));
      }
    }
    const glm::vec3 b = glm::cross(n, t);
    if (glm::length(b) > 1e-4f) {
      // b is tangent as well, so the tilted sum stays on the tangent plane. At m = 0.85 the
      // direction turns by about 40 degrees.
      const float m = uniform_float(rng, -kSeparationTilt, kSeparationTilt);
      return normalized(t + m * normalized(b));
    }
    return t;
  }

  // Pushes the kept body away from the break and sets it spinning anew.
  void kick_body(AsteroidPool& pool, std::size_t i, glm::vec3 v, float strength) const {
    if (strength > 0.0f) {
      const glm::vec3 s = separation_direction(pool.position[i], v);
      pool.position[i] += kSeparationNudge * s;
      pool.impulse[i] += strength * s;
      // An approaching body keeps a velocity in this field, not an orbit axis, so it must not be
      // overwritten.
      if (pool.state[i] != AsteroidState::Approaching) {
        pool.velocity_or_axis[i] = perpendicular_from(pool.position[i], s);
        pool.orbit_speed[i] = draw_separation_orbit_speed(rng);
      }
    }
    pool.spin_rate[i] = draw_spin_rate(rng);
    pool.spin_axis[i] = random_tangent_axis(radial_or_up(pool.position[i]), rng);
  }
};

// Keeps only the neighbour ids whose lobes belong to `label`.
void keep_neighbours_in(AsteroidLobe& lobe, const std::unordered_map<std::uint32_t, int>& label_of, int label) {
  auto& ids = lobe.neighbours;
  ids.erase(std::remove_if(ids.begin(), ids.end(),
                           [&](std::uint32_t id) {
                             const auto it = label_of.find(id);
                             // Ids with no entry in the map go too, not just those of other
                             // pieces.
                             return it == label_of.end() || it->second != label;
                           }),
            ids.end());
}

}  // namespace

// Measured from the origin of the offsets, so re-centre the lobes first if the radius is to fit
// the body. No lobes gives 0.
float compute_lobes_bounding_radius(const std::vector<AsteroidLobe>& lobes) {
  float r = 0.0f;
  for (const AsteroidLobe& lobe : lobes) r = std::max(r, glm::length(lobe.offset) + lobe.radius);
  return r;
}

glm::vec3 compute_lobes_centroid(const std::vector<AsteroidLobe>& lobes) {
  glm::vec3 sum(0.0f);
  float weight = 0.0f;
  for (const AsteroidLobe& lobe : lobes) {
    // Cubed radii as weights: lobes of radius 2 and 1 weigh 8 to 1, so the centroid lies a ninth
    // of the way from the large one to the small one.
    const float w = lobe_volume_weight(lobe);
    sum += lobe.offset * w;
    weight += w;
  }
  return weight > 0.0f ? sum / weight : sum;
}

// Flood-fills along the neighbour ids with an explicit stack, then merges groups joined by one-way
// links. Returns the number of groups, and the labels run from 0 to one less than that.
int compute_lobe_components(const std::vector<AsteroidLobe>& lobes, std::vector<int>& component) {
  component.assign(lobes.size(), -1);
  std::unordered_map<std::uint32_t, std::size_t> index_of;
  index_of.reserve(lobes.size() * 2);
  for (std::size_t i = 0; i < lobes.size(); ++i) {
    // Id 0 is not indexed, so a link to it leads nowhere. If two lobes share an id, links reach
    // the later one.
    if (lobes[i].id != 0) index_of[lobes[i].id] = i;
  }
  int count = 0;
  std::vector<std::size_t> stack;
  for (std::size_t i = 0; i < lobes.size(); ++i) {
    if (component[i] != -1) continue;
    component[i] = count;
    stack.push_back(i);
    while (!stack.empty()) {
      const std::size_t j = stack.back();
      stack.pop_back();
      for (const std::uint32_t id : lobes[j].neighbours) {
        const auto it = index_of.find(id);
        if (it == index_of.end() || component[it->second] != -1) continue;
        component[it->second] = count;
        stack.push_back(it->second);
      }
    }
    ++count;
  }
  // Links are followed one way only; a lobe that names a neighbour which does
  // not name it back must still join that neighbour's component.
  bool merged = true;
  // If lobe 1 names lobe 0 but not the reverse, the fill labels them 0 and 1, and this pass makes
  // both 0. Every merge lowers the count by one, so the loop ends.
  while (merged) {
    merged = false;
    for (std::size_t i = 0; i < lobes.size(); ++i) {
      for (const std::uint32_t id : lobes[i].neighbours) {
        const auto it = index_of.find(id);
        if (it == index_of.end()) continue;
        const int a = component[i];
        const int b = component[it->second];
        if (a == b) continue;
        const int keep = std::min(a, b);
        const int drop = std::max(a, b);
        for (int& c : component) {
          // Closing the gap keeps the labels consecutive, as callers index arrays with them:
          // merging 1 and 2 turns 0 1 2 3 into 0 1 1 2.
          if (c == drop) c = keep;
          else if (c > drop) --c;
        }
        --count;
        merged = true;
      }
    }
  }
  return count;
}

void expose_hidden_pickups_on_lobe(AsteroidLobe& lobe, glm::vec3 dir) {
  if (lobe.hidden_pickups.empty() || glm::length(dir) < 1e-5f) return;
  const glm::vec3 u = normalized(dir);
  // Just under the surface: a lobe of radius 0.5 shows its pickups at 0.465 from its centre. Lobes
  // smaller than the inset use the centre.
  const float depth = std::max(0.0f, lobe.radius - kExposureInset);
  for (HiddenPickup& pickup : lobe.hidden_pickups) {
    // The first exposure wins; losing a second neighbour does not move the pickup.
    if (pickup.exposed != 0) continue;
    pickup.exposed = 1;
    pickup.exposed_position = u * depth;
  }
}

void release_hidden_pickups_from_lobe(const AsteroidLobe& lobe, glm::vec3 body_position, const glm::quat& orientation,
                                      std::vector<PickupSpawn>& out) {
  for (const HiddenPickup& pickup : lobe.hidden_pickups) {
    const glm::vec3 local = pickup.exposed != 0 ? pickup.exposed_position : pickup.inner_position;
    glm::vec3 w = body_position + orientation * (lobe.offset + local);
    const float len = glm::length(w);
    // Moves the pickup along its ray from the world origin onto the orbit shell: at distance 2 the
    // factor is 1.24. A point almost at the origin has no usable ray and stays put.
    if (len > 1e-4f) w = w * (kOrbitShellRadius / len);
    out.push_back(PickupSpawn{w, pickup.kind});
  }
}

void release_hidden_pickups_from_lobes(const std::vector<AsteroidLobe>& lobes, glm::vec3 body_position,
                                       const glm::quat& orientation, std::vector<PickupSpawn>& out) {
  for (const AsteroidLobe& lobe : lobes) release_hidden_pickups_from_lobe(lobe, body_position, orientation, out);
}

// Returns true when nothing of the body is left, without removing the slot itself. False covers a
// body that lives on, one with no dead lobe and an index out of range.
bool process_lobe_breakage(AsteroidPool& pool, std::uint64_t index, AsteroidPool& staging, ParticlePool& particles,
                           ShockwavePool& shockwaves, std::mt19937& rng, std::vector<PickupSpawn>& pickups) {
  if (index >= pool.size()) return false;
  const auto i = static_cast<std::size_t>(index);
  // Stays a reference into `pool` while parts are pushed to `staging`, so the two must be
  // different pools.
  std::vector<AsteroidLobe>& lobes = pool.lobes[i];
  // A body without lobes is judged by its own hit points alone.
  if (lobes.empty()) return pool.hp[i] <= 0.0f;

  const glm::vec3 body_pos = pool.position[i];
  const glm::quat q = pool.orientation[i];
  const AsteroidMaterial material = pool.material[i];
  const AsteroidState state = pool.state[i];
  const glm::vec3 velocity = pool.velocity_or_axis[i];

  // Recorded once, because lobes are moved out further down while these flags still have to be
  // read by index.
  std::vector<char> dead(lobes.size(), 0);
  std::size_t dead_count = 0;
  glm::vec3 dead_sum(0.0f);
  for (std::size_t k = 0; k < lobes.size(); ++k) {
    if (!lobe_dead(lobes[k])) continue;
    dead[k] = 1;
    ++dead_count;
    dead_sum += lobes[k].offset;
  }
  if (dead_count == 0) return false;
  // A plain mean of the offsets in the body's frame, not weighted by size.
  const glm::vec3 dead_centre = dead_sum / static_cast<float>(dead_count);

  // Living lobes that touched a dead one show the face it covered.
  for (std::size_t di = 0; di < lobes.size(); ++di) {
    if (!dead[di]) continue;
    for (std::size_t li = 0; li < lobes.size(); ++li) {
      if (dead[li]) continue;
      AsteroidLobe& living = lobes[li];
      const AsteroidLobe& gone = lobes[di];
      const glm::vec3 d = gone.offset - living.offset;
      const float d2 = glm::dot(d, d);
      const float reach = kTouchFactor * (gone.radius + living.radius);
      // Radii 0.4 and 0.3 touch below a centre distance of 0.665. The lower bound keeps coincident
      // centres away from the normalisation, and the negated form also rejects NaN.
      if (!(d2 >= kMinCentreDistance2 && d2 < reach * reach)) continue;
      const glm::vec3 dir = normalized(d);
      expose_hidden_pickups_on_lobe(living, dir);
      AsteroidWound scar = kScarWound;
      scar.dir = dir;
      living.wounds.push_back(scar);
      emit_rock_chips(particles, body_pos + q * ((gone.offset + living.offset) * 0.5f), normalized(q * dir), material,
                      kSeamChips, kSeamChipSpeed, kChipLife, rng);
    }
  }

  std::vector<AsteroidLobe> survivors;
  survivors.reserve(lobes.size());
  std::unordered_set<std::uint32_t> dead_ids;
  dead_ids.reserve(dead_count * 2);
  float dead_radius_sum = 0.0f;
  for (std::size_t k = 0; k < lobes.size(); ++k) {
    AsteroidLobe& lobe = lobes[k];
    if (!dead[k]) {
      survivors.push_back(std::move(lobe));
      continue;
    }
    dead_ids.insert(lobe.id);
    dead_radius_sum += lobe.radius;
    release_hidden_pickups_from_lobe(lobe, body_pos, q, pickups);
    const glm::vec3 w = body_pos + q * lobe.offset;
    // A lobe at the body's centre has no outward direction, so its chips get a random one.
    const glm::vec3 chip_dir =
        glm::length(lobe.offset) > 1e-5f ? normalized(q * lobe.offset) : random_unit_direction(rng);
    emit_rock_chips(particles, w, chip_dir, material, kDeadLobeChips, kDeadLobeChipSpeed, kChipLife, rng);
  }
  const float dead_radius = dead_radius_sum / static_cast<float>(dead_count);
  const glm::vec3 dead_world = body_pos + q * dead_centre;
  const bool effects = dead_radius > 0.0f && glm::length(dead_world) > 1e-4f;
  lobes = std::move(survivors);

  if (lobes.empty()) {
    if (effects) {
      emit_kill_burst(particles, dead_world, material, dead_radius, rng);
      emit_dust_cloud(particles, dead_world, material, dead_radius, rng);
      // Strength grows with the mean dead radius: 0.215 gives 0.5, and the clamp holds it between
      // 0.25 and 1.5.
      emit_shockwave(shockwaves, dead_world, dead_radius, asteroid_glow_colour(material),
                     std::clamp(dead_radius / 0.43f, 0.25f, 1.5f));
    }
    return true;
  }

  for (AsteroidLobe& lobe : lobes) {
    auto& ids = lobe.neighbours;
    ids.erase(std::remove_if(ids.begin(), ids.end(), [&](std::uint32_t id) { return dead_ids.count(id) != 0; }),
              ids.end());
  }

  std::vector<int> labels;
  const int count = compute_lobe_components(lobes, labels);
  const Breakage ctx{q, dead_world, rng};

  if (count <= 1) {
    // Still one piece: re-centre on what is left, without moving any lobe.
    const glm::vec3 c = compute_lobes_centroid(lobes);
    for (AsteroidLobe& lobe : lobes) lobe.offset -= c;
    // c is in the body's frame, so it is rotated before it is added. With no rotation and c = 0.2
    // along X, a lobe at 0.5 becomes 0.3 while the body moves by 0.2.
    pool.position[i] += q * c;
    pool.spin_rate[i] = draw_spin_rate(rng);
    pool.spin_axis[i] = random_tangent_axis(radial_or_up(pool.position[i]), rng);
  } else {
    const auto components = static_cast<std::size_t>(count);
    std::vector<std::size_t> sizes(components, 0);
    for (const int label : labels) ++sizes[static_cast<std::size_t>(label)];
    std::vector<float> extent(components, 0.0f);
    // Each piece is measured about its own centroid on a copy, so the real offsets still share the
    // old frame when the pieces are built.
    for (std::size_t e = 0; e < components; ++e) {
      std::vector<AsteroidLobe> copy;
      copy.reserve(sizes[e]);
      for (std::size_t k = 0; k < lobes.size(); ++k) {
        if (labels[k] == static_cast<int>(e)) copy.push_back(lobes[k]);
      }
      const glm::vec3 c = compute_lobes_centroid(copy);
      for (AsteroidLobe& lobe : copy) lobe.offset -= c;
      extent[e] = compute_lobes_bounding_radius(copy);
    }
    int kept = 0;
    for (std::size_t e = 1; e < components; ++e) {
      // The strict comparison gives ties to the lowest label.
      if (extent[e] > extent[static_cast<std::size_t>(kept)]) kept = static_cast<int>(e);
    }

    if (effects) {
      // Two pieces give 1.25, three or more give 1.5. The radius passed below is still that of the
      // unbroken body.
      const float strength = 1.0f + 0.5f * std::min(static_cast<float>(count - 1) * 0.5f, 1.0f);
      emit_shockwave(shockwaves, dead_world, pool.radius[i], asteroid_glow_colour(material), strength);
    }

    std::unordered_map<std::uint32_t, int> label_of;
    label_of.reserve(lobes.size() * 2);
    for (std::size_t k = 0; k < lobes.size(); ++k) label_of[lobes[k].id] = labels[k];

    for (int e = 0; e < count; ++e) {
      if (e == kept) continue;
      std::vector<AsteroidLobe> group;
      group.reserve(sizes[static_cast<std::size_t>(e)]);
      for (std::size_t k = 0; k < lobes.size(); ++k) {
        if (labels[k] != e) continue;
        // Copied, not moved, so `lobes` stays whole until the kept piece is taken after this loop.
        group.push_back(lobes[k]);
        keep_neighbours_in(group.back(), label_of, e);
      }
      const glm::vec3 c = compute_lobes_centroid(group);
      for (AsteroidLobe& lobe : group) lobe.offset -= c;
      // Both points are in the old body frame, which makes the difference a valid direction away
      // from the break.
      const glm::vec3 v = c - dead_centre;
      const glm::vec3 w = body_pos + q * c;
      const glm::vec3 s = ctx.separation_direction(w, v);
      const glm::vec3 p = w + kSeparationNudge * s;
      const glm::vec3 axis = perpendicular_from(p, s);
      const glm::vec3 spin_ref = glm::length(c) > 1e-5f ? normalized(q * c) : random_unit_direction(rng);

      Asteroid part;
      // Parts of an approaching body inherit its velocity and get no orbit; parts of a body in any
      // other state start drifting on an orbit along their push.
      if (state != AsteroidState::Approaching) {
        part.state = AsteroidState::Drifting;
        part.velocity_or_axis = axis;
        part.orbit_speed = draw_separation_orbit_speed(rng);
      } else {
        part.state = AsteroidState::Approaching;
        part.velocity_or_axis = velocity;
        part.orbit_speed = 0.0f;
      }
      part.shape = group.front().shape;
      part.tint = group.front().tint;
      part.material = material;
      // The hit pass recomputes a compound body's hit points at its next hit.
      part.hp = static_cast<float>(group.size());
      part.position = p;
      part.impulse = kSeparationKick * s;
      part.orientation = q;
      part.spin_axis = random_tangent_axis(spin_ref, rng);
      part.spin_rate = draw_spin_rate(rng);
      part.radius = compute_lobes_bounding_radius(group);
      part.lobes = std::move(group);
      staging.push_back(part);
    }

    std::vector<AsteroidLobe> kept_lobes;
    kept_lobes.reserve(sizes[static_cast<std::size_t>(kept)]);
    for (std::size_t k = 0; k < lobes.size(); ++k) {
      if (labels[k] != kept) continue;
      kept_lobes.push_back(std::move(lobes[k]));
      keep_neighbours_in(kept_lobes.back(), label_of, kept);
    }
    const glm::vec3 c = compute_lobes_centroid(kept_lobes);
    for (AsteroidLobe& lobe : kept_lobes) lobe.offset -= c;
    // Must come before the kick, which reads this position to find the tangent plane and then adds
    // its nudge to it.
    pool.position[i] += q * c;
    ctx.kick_body(pool, i, c - dead_centre, kSeparationKick);
    pool.lobes[i] = std::move(kept_lobes);
  }

  // Both branches above have shifted the offsets, so the old radius no longer fits.
  pool.radius[i] = compute_lobes_bounding_radius(pool.lobes[i]);
  if (effects) emit_kill_burst(particles, dead_world, material, dead_radius, rng);
  return false;
}

}  // namespace zelvo
