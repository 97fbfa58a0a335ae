#pragma once
// Lobe breakage: dead lobes of a compound body crumble, release their hidden
// pickups and scar their living neighbours; what survives is re-centred, or
// split into separate bodies when the lobes no longer hold together.

#include <cstdint>
#include <random>
#include <vector>

#include <glm/gtc/quaternion.hpp>
#include <glm/vec3.hpp>

#include "asteroids/asteroid_pool.h"
#include "sim/effects.h"
#include "sim/records.h"

namespace zelvo {

// Breaks the body at `index` after a hit. Returns true when the caller must
// destroy it: a lobeless body whose hp is used up, or a body whose last lobes
// died in this call (its lobe list is then empty). The body is never removed
// here; parts that split off go to `staging` as new bodies.
bool process_lobe_breakage(AsteroidPool& pool, std::uint64_t index, AsteroidPool& staging, ParticlePool& particles,
                           ShockwavePool& shockwaves, std::mt19937& rng, std::vector<PickupSpawn>& pickups);

// Shows the lobe's not yet exposed hidden pickups just under its surface on the
// side `dir` (body frame). Pickups exposed earlier stay where they are.
void expose_hidden_pickups_on_lobe(AsteroidLobe& lobe, glm::vec3 dir);

// One drop request per hidden pickup, projected onto the orbit shell (exposed
// pickups from where they show). The lobe is unchanged.
void release_hidden_pickups_from_lobe(const AsteroidLobe& lobe, glm::vec3 body_position,
                                      const glm::quat& orientation, std::vector<PickupSpawn>& out);
void release_hidden_pickups_from_lobes(const std::vector<AsteroidLobe>& lobes, glm::vec3 body_position,
                                       const glm::quat& orientation, std::vector<PickupSpawn>& out);

// Labels each lobe with its connected component (numbered by lowest lobe
// index) through the neighbour ids, and returns the number of components. A
// link listed by only one of two lobes still joins them; unknown ids are ignored.
int compute_lobe_components(const std::vector<AsteroidLobe>& lobes, std::vector<int>& component);

// Volume-weighted centre of the lobes, body frame.
glm::vec3 compute_lobes_centroid(const std::vector<AsteroidLobe>& lobes);

// Radius about the body-frame origin that encloses every lobe (0 for none).
float compute_lobes_bounding_radius(const std::vector<AsteroidLobe>& lobes);

}  // namespace zelvo
