#pragma once
// The particle ring, assembled on the GPU: the CPU packs the live particles
// into a storage buffer, "particle_assemble" sorts them into two instance
// lists and counts them into two indirect draw commands, and the pass draws
// list A alpha blended and list B additively. The counts never come back to
// the CPU.
//
// Constructed once with the renderer; `render` once per frame after the
// shots. Leaves storage bindings 0-3 bound to its buffers.
//
// At the limit: at most 1024 live particles are packed per frame (the rest
// are not drawn), and the assembly drops a record that would land beyond its
// list's 1024 slots.

#include <cstdint>
#include <span>
#include <vector>

#include <glm/mat4x4.hpp>

#include "assets_io/asset_store.h"
#include "render/gl_objects.h"
#include "render/passes/particle_records.h"
#include "sim/effects.h"

namespace zelvo {

// One instance list: 1024 records of 32 bytes and its vertex array.
struct ParticleList {
  GlVertexArray vao;
  GlBuffer buffer;
  std::int64_t capacity = 0;  // bytes
};

// Byte offsets of the two commands in the indirect buffer.
inline constexpr std::uint32_t kParticleCommandA = 0;
inline constexpr std::uint32_t kParticleCommandB = 16;

class ParticlePass {
 public:
  explicit ParticlePass(const AssetStore& assets);

  void render(const glm::mat4& treadmill, std::span<const Particle> particles);

  GlProgram draw_program;  // "particle"
  GLint mode_location = -1;
  GlProgram assemble_program;  // "particle_assemble"
  GLint treadmill_location = -1;
  GLint count_location = -1;
  ParticleList list_a;  // alpha blended
  ParticleList list_b;  // additive
  GlBuffer input;
  GlBuffer indirect;
  std::vector<ParticleGpuRecord> staging;
};

}  // namespace zelvo
