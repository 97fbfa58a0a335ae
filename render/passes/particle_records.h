#pragma once
// The packed particle record the assembly compute step reads, and the CPU
// packing of the simulation's particle ring into it. GL-free.

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include <glm/vec3.hpp>

#include "sim/effects.h"

namespace zelvo {

// One live particle as storage binding 0 of "particle_assemble" reads it.
// The second flag byte comes before the first: the shaders read them in that
// order, so the order is part of the format.
struct ParticleGpuRecord {
  glm::vec3 position{0.0f};  // simulation space
  float life = 0.0f;
  glm::vec3 velocity{0.0f};
  float max_life = 1.0f;  // never 0: the shaders divide by it
  glm::vec3 color{0.0f};
  float size = 0.0f;
  float extra = 0.0f;
  float flag_b = 0.0f;
  float flag_a = 0.0f;
  float pad = 0.0f;
};
static_assert(sizeof(ParticleGpuRecord) == 64);
static_assert(offsetof(ParticleGpuRecord, position) == 0);
static_assert(offsetof(ParticleGpuRecord, life) == 12);
static_assert(offsetof(ParticleGpuRecord, velocity) == 16);
static_assert(offsetof(ParticleGpuRecord, max_life) == 28);
static_assert(offsetof(ParticleGpuRecord, color) == 32);
static_assert(offsetof(ParticleGpuRecord, size) == 44);
static_assert(offsetof(ParticleGpuRecord, extra) == 48);
static_assert(offsetof(ParticleGpuRecord, flag_b) == 52);
static_assert(offsetof(ParticleGpuRecord, flag_a) == 56);
static_assert(offsetof(ParticleGpuRecord, pad) == 60);

// Records one frame assembles and each of the two instance lists holds; the
// assembly shader drops whatever would land beyond a list's end.
inline constexpr std::size_t kParticleListCapacity = 1024;

// Bytes of one list record written by the assembly step and read by "particle".
inline constexpr std::size_t kParticleListRecordBytes = 32;

ParticleGpuRecord make_particle_gpu_record(const Particle& particle);

// Refills `out` with the live particles (life above 0) in ring order, at most
// kParticleListCapacity of them: the rest are not drawn this frame.
void pack_particles(std::span<const Particle> particles, std::vector<ParticleGpuRecord>& out);

}  // namespace zelvo
