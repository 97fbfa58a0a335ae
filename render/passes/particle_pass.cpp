/*
 * Uploads the live particles, has a compute program split them into two instance lists and count
 * each, then draws both lists with indirect commands. The data goes from `staging` to `input`,
 * through the dispatch into `list_a`, `list_b` and `indirect`, and from there straight to the
 * draws. The counts must be zeroed before the dispatch, and a barrier must stand between the
 * dispatch and the draws.
 */
#include "render/passes/particle_pass.h"

#include <array>
#include <cstddef>
#include <cstdint>

#include <glm/gtc/type_ptr.hpp>

#include "profile/profile.h"
#include "render/shader_program.h"

namespace zelvo {

namespace {

constexpr GLsizeiptr kListBytes =
    static_cast<GLsizeiptr>(kParticleListCapacity * kParticleListRecordBytes);
constexpr GLsizeiptr kInputBytes =
    static_cast<GLsizeiptr>(kParticleListCapacity * sizeof(ParticleGpuRecord));
constexpr GLuint kWorkGroupSize = 64;

// Vertex count, instance count, first vertex, base instance.
constexpr std::array<std::uint32_t, 8> kInitialCommands = {4, 0, 0, 0, 4, 0, 0, 0};

// The storage is allocated at its full size once and cannot grow. Each 32-byte record is read as
// two vec4 attributes, at bytes 0 and 16, advancing once per instance.
void make_list(ParticleList& list) {
  glNamedBufferStorage(list.buffer.id, kListBytes, nullptr, GL_DYNAMIC_STORAGE_BIT);
  list.capacity = kListBytes;
  bind_vao_buffer(list.vao.id, 0, list.buffer.id, static_cast<GLsizei>(kParticleListRecordBytes),
                  1, {{0, 4, 0}, {1, 4, 16}});
}

// While an indirect buffer is bound, GL reads the draw's pointer argument as a byte offset into
// it.
const void* byte_offset(std::uint32_t offset) {
  return reinterpret_cast<const void*>(static_cast<std::uintptr_t>(offset));
}

}  // namespace

ParticlePass::ParticlePass(const AssetStore& assets)
    : draw_program(build_shader_program(assets, "particle")),
      mode_location(required_uniform(draw_program.id, "particle", "uMode")),
      assemble_program(build_compute_shader_program(assets, "particle_assemble")),
      treadmill_location(required_uniform(assemble_program.id, "particle_assemble", "uTreadmill")),
      count_location(required_uniform(assemble_program.id, "particle_assemble", "uParticleCount")) {
  make_list(list_a);
  make_list(list_b);
  glNamedBufferStorage(input.id, kInputBytes, nullptr, GL_DYNAMIC_STORAGE_BIT);
  glNamedBufferStorage(indirect.id, sizeof(kInitialCommands), kInitialCommands.data(),
                       GL_DYNAMIC_STORAGE_BIT);
  staging.reserve(kParticleListCapacity);
}

void ParticlePass::render(const glm::mat4& treadmill, std::span<const Particle> particles) {
  if (particles.empty()) return;
  profile::CpuScope cpu_scope("render.particles");
  profile::GpuScope gpu_scope("render.particles");
  pack_particles(particles, staging);
  const std::size_t n = staging.size();
  // Packing drops dead particles, so a span that is not empty can still leave nothing to draw.
  if (n == 0) return;

  // Dropping the old contents first lets the driver hand out fresh memory instead of waiting for a
  // frame still reading them.
  glInvalidateBufferData(input.id);
  glNamedBufferSubData(input.id, 0, static_cast<GLsizeiptr>(n * sizeof(ParticleGpuRecord)),
                       staging.data());
  // The previous frame's assembly counted into these words with atomics; a
  // clear is a buffer update, which that frame's barrier did not cover.
  glMemoryBarrier(GL_BUFFER_UPDATE_BARRIER_BIT);
  const std::uint32_t zero = 0;
  // The instance count is the second word of a command, hence the + 4: bytes 4 and 20 are cleared.
  // The other words keep their values from construction.
  glClearNamedBufferSubData(indirect.id, GL_R32UI, kParticleCommandA + 4, 4, GL_RED_INTEGER,
                            GL_UNSIGNED_INT, &zero);
  glClearNamedBufferSubData(indirect.id, GL_R32UI, kParticleCommandB + 4, 4, GL_RED_INTEGER,
                            GL_UNSIGNED_INT, &zero);

  glBindBufferBase(GL_SHADER_STORAGE_BUFFER, 0, input.id);
  glBindBufferBase(GL_SHADER_STORAGE_BUFFER, 1, list_a.buffer.id);
  glBindBufferBase(GL_SHADER_STORAGE_BUFFER, 2, list_b.buffer.id);
  glBindBufferBase(GL_SHADER_STORAGE_BUFFER, 3, indirect.id);

  glUseProgram(assemble_program.id);
  glUniformMatrix4fv(treadmill_location, 1, GL_FALSE, glm::value_ptr(treadmill));
  glUniform1ui(count_location, static_cast<GLuint>(n));
  // Rounds up so that a partly filled last group still runs: 64 particles give 127 / 64 = 1 group,
  // 65 give 128 / 64 = 2.
  glDispatchCompute((static_cast<GLuint>(n) + kWorkGroupSize - 1) / kWorkGroupSize, 1, 1);
  // The draws read the lists as vertex attributes and the counts as commands; without this barrier
  // they could see data from before the dispatch.
  glMemoryBarrier(GL_VERTEX_ATTRIB_ARRAY_BARRIER_BIT | GL_COMMAND_BARRIER_BIT |
                  GL_SHADER_STORAGE_BARRIER_BIT);

  glBindBuffer(GL_DRAW_INDIRECT_BUFFER, indirect.id);
  glUseProgram(draw_program.id);

  gl_state_cache().apply(PassState{true, false, 1, 0});
  glUniform1i(mode_location, 1);
  glBindVertexArray(list_a.vao.id);
  glDrawArraysIndirect(GL_TRIANGLE_STRIP, byte_offset(kParticleCommandA));

  gl_state_cache().apply(PassState{true, false, 2, 0});
  glUniform1i(mode_location, 0);
  glBindVertexArray(list_b.vao.id);
  glDrawArraysIndirect(GL_TRIANGLE_STRIP, byte_offset(kParticleCommandB));

  glBindBuffer(GL_DRAW_INDIRECT_BUFFER, 0);
}

}  // namespace zelvo
