/*
 * Turns simulation particles into the fixed 64-byte layout the assembly shader reads, leaving out
 * dead ones.
 */
#include "render/passes/particle_records.h"

namespace zelvo {

ParticleGpuRecord make_particle_gpu_record(const Particle& p) {
  ParticleGpuRecord r;
  r.position = p.position;
  r.life = p.life;
  r.velocity = p.velocity;
  // The comparison is also false for NaN, so zero, negative and NaN lifetimes all become 1.
  r.max_life = p.max_life > 0.0f ? p.max_life : 1.0f;
  r.color = p.color;
  r.size = p.size;
  r.extra = p.extra;
  r.flag_b = static_cast<float>(p.flag_b);
  r.flag_a = static_cast<float>(p.flag_a);
  r.pad = 0.0f;
  return r;
}

void pack_particles(std::span<const Particle> particles, std::vector<ParticleGpuRecord>& out) {
  out.clear();
  for (const Particle& p : particles) {
    // Negated so that a NaN life is skipped too.
    if (!(p.life > 0.0f)) continue;
    out.push_back(make_particle_gpu_record(p));
    if (out.size() == kParticleListCapacity) break;
  }
}

}  // namespace zelvo
