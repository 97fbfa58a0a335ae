/*
 * Draws asteroids with one mesh per bucket, whose instance data and draw commands are prepared on
 * the GPU. The constructor uploads the meshes and gives each bucket a fixed region of one instance
 * buffer. Each frame, upload flattens the pool into the staging lists and streams them,
 * run_assemble resets the commands and dispatches the compute program over those records, and
 * submit_draws issues an indirect draw for each used bucket. The calls must come in this order,
 * since the later ones rely on the counts and the bucket list that upload leaves behind.
 */
#include "render/passes/asteroid_pass.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>

#include <glm/gtc/type_ptr.hpp>

#include "profile/profile.h"
#include "render/frame_view.h"
#include "render/gl_bindings.h"
#include "render/render_resources.h"
#include "render/shader_program.h"

namespace zelvo {

// ---- the pass ------------------------------------------------------------------

namespace detail {

// Both attribute sources live in one vertex array: binding 0 steps per vertex through the bucket's
// mesh, binding 1 per instance through the shared instance buffer. byte_offset selects the
// bucket's region, so a draw finds its instances just by binding this array.
void build_asteroid_pool_entry(AsteroidPoolEntry& entry, const SphereMeshData& mesh, GLuint instance_buffer,
                               GLintptr byte_offset) {
  glNamedBufferData(entry.vbo.id, static_cast<GLsizeiptr>(mesh.vertices.size() * sizeof(Vertex)),
                    mesh.vertices.data(), GL_STATIC_DRAW);
  glNamedBufferData(entry.ebo.id, static_cast<GLsizeiptr>(mesh.indices.size() * sizeof(std::uint32_t)),
                    mesh.indices.data(), GL_STATIC_DRAW);
  entry.index_count = gl_to_sizei(mesh.indices.size(), "asteroid_pool.index_count");
  const GLuint vao = entry.vao.id;
  glVertexArrayElementBuffer(vao, entry.ebo.id);
  // Position and normal are read whole, but location 2 takes one float at byte 24, which is only
  // the x of uv.
  bind_vao_buffer(vao, 0, entry.vbo.id, static_cast<GLsizei>(sizeof(Vertex)), 0,
                  {{0, 3, 0}, {1, 3, 12}, {2, 1, 24}});
  glVertexArrayVertexBuffer(vao, 1, instance_buffer, byte_offset, static_cast<GLsizei>(kAsteroidInstanceStride));
  glVertexArrayBindingDivisor(vao, 1, 1);
  // Eleven vec4 slots: location 3 starts at byte 0 and location 13 at 16 * 10 = 160, so they cover
  // the first 176 bytes of an instance record.
  for (GLuint loc = 3; loc <= 13; ++loc) {
    glEnableVertexArrayAttrib(vao, loc);
    glVertexArrayAttribFormat(vao, loc, 4, GL_FLOAT, GL_FALSE, 16 * (loc - 3));
    glVertexArrayAttribBinding(vao, loc, 1);
  }
}

}  // namespace detail

namespace {

// Covers the two ways the draws read the assembled data, as vertex attributes and as indirect
// commands, and later storage access by shaders.
constexpr GLbitfield kAssembleBarrier =
    GL_VERTEX_ATTRIB_ARRAY_BARRIER_BIT | GL_COMMAND_BARRIER_BIT | GL_SHADER_STORAGE_BARRIER_BIT;

}  // namespace

AsteroidPass::AsteroidPass(const AssetStore& store)
    : program(build_shader_program(store, "asteroid")),
      assemble_program(build_compute_shader_program(store, "asteroid_assemble")),
      shadow_program(build_vs_only_shader_program(store, "shadow_asteroid")) {
  const GLuint ap = assemble_program.id;
  const std::string label = "asteroid_assemble";
  assemble_uniforms.treadmill = required_uniform(ap, label, "uTreadmill");
  assemble_uniforms.treadmill_rot = required_uniform(ap, label, "uTreadmillRot");
  assemble_uniforms.renderable_count = required_uniform(ap, label, "uRenderableCount");
  assemble_uniforms.bucket_cap = required_uniform(ap, label, "uBucketCap");
  assemble_uniforms.frustum_planes = required_uniform(ap, label, "uFrustumPlanes");
  assemble_uniforms.camera_pos = required_uniform(ap, label, "uCameraPos");
  assemble_uniforms.planet_dir = required_uniform(ap, label, "uPlanetDir");
  assemble_uniforms.camera_dist = required_uniform(ap, label, "uCameraDist");
  assemble_uniforms.cos_planet_angle_sq = required_uniform(ap, label, "uCosPlanetAngleSq");
  assemble_uniforms.rhs = required_uniform(ap, label, "uRhs");
  assemble_uniforms.camera_outside_planet = required_uniform(ap, label, "uCameraOutsidePlanet");

  pool_entries.resize(kAsteroidBucketCount);
  staging.clear();

  glUseProgram(program.id);
  // Sampler units are program state: setting them once here holds for later draws, but needs the
  // program to be current.
  glUniform1i(required_uniform(program.id, "asteroid", "uRock0"), binding::kUnitRock0);
  glUniform1i(required_uniform(program.id, "asteroid", "uRock1"), binding::kUnitRock1);
  glUniform1i(required_uniform(program.id, "asteroid", "uRock2"), binding::kUnitRock2);
  glUniform1i(required_uniform(program.id, "asteroid", "uShadowMap"), binding::kUnitShadowMap);

  // No storage flags, so the CPU can neither map nor update this buffer; its contents come from
  // the GPU.
  glNamedBufferStorage(instance_buffer.id, static_cast<GLsizeiptr>(kAsteroidBucketCount) * kAsteroidBucketBytes,
                       nullptr, 0);

  // The meshes are independent of one another, so they are built on worker
  // threads; each lands in its bucket's slot, and only this thread touches GL.
  std::vector<SphereMeshData> meshes = build_asteroid_bucket_meshes(asteroid_mesh_workers());
  std::array<AsteroidDrawCommand, kAsteroidBucketCount> commands{};
  for (std::uint32_t b = 0; b < kAsteroidBucketCount; ++b) {
    // One number b ties mesh, instance region and command together; submit_draws depends on this
    // match.
    detail::build_asteroid_pool_entry(pool_entries[b], meshes[b], instance_buffer.id,
                                      static_cast<GLintptr>(b) * kAsteroidBucketBytes);
    commands[b].count = static_cast<std::uint32_t>(pool_entries[b].index_count);
    // GL has copied the data by now, so each CPU mesh is freed at once rather than after the last
    // upload.
    meshes[b] = SphereMeshData{};
  }

  // The template keeps the starting commands, from which run_assemble restores the live ones.
  glNamedBufferStorage(command_template.id, sizeof(commands), commands.data(), 0);
  glNamedBufferStorage(live_commands.id, sizeof(commands), commands.data(), GL_DYNAMIC_STORAGE_BIT);
  glNamedBufferData(transform_buffer.id, transform_capacity * static_cast<GLsizeiptr>(sizeof(AsteroidTransform)),
                    nullptr, GL_STREAM_DRAW);
  glNamedBufferData(renderable_buffer.id,
                    renderable_capacity * static_cast<GLsizeiptr>(sizeof(AsteroidRenderable)), nullptr,
                    GL_STREAM_DRAW);
  staging.transforms.reserve(2048);
  staging.renderables.reserve(8192);
  staging.used_buckets.reserve(kAsteroidBucketCount);
}

void AsteroidPass::upload(const AsteroidPool& pool) {
  // Cleared before the early return, so an empty pool makes submit_draws do nothing instead of
  // repeating the last frame's commands.
  has_draws_ = 0;
  renderable_count_ = 0;
  if (pool.empty()) return;  // last frame's lists stay; nothing draws them
  profile::CpuScope scope("render.asteroids.upload");
  {
    profile::CpuScope flatten("render.asteroids.flatten");
    flatten_asteroid_pool(pool, staging);
  }
  renderable_count_ = static_cast<std::uint32_t>(staging.renderables.size());
  {
    profile::CpuScope stream("render.asteroids.upload");
    stream_records(transform_buffer.id, transform_capacity, staging.transforms.data(), staging.transforms.size(),
                   sizeof(AsteroidTransform));
    stream_records(renderable_buffer.id, renderable_capacity, staging.renderables.data(),
                   staging.renderables.size(), sizeof(AsteroidRenderable));
  }
  has_draws_ = (renderable_count_ > 0 && !staging.used_buckets.empty()) ? 1 : 0;
}

void AsteroidPass::run_assemble(const glm::mat4& treadmill, const FrustumPlanes& planes, glm::vec3 camera_pos,
                                const PlanetOcclusionState& occlusion) {
  // The previous assemble's atomics and draws must be done with the commands
  // before the copy overwrites them.
  glMemoryBarrier(kAssembleBarrier | GL_BUFFER_UPDATE_BARRIER_BIT);
  // Without this reset, counts from the last assemble would carry into this one. Every bucket's
  // command is restored, used or not.
  glCopyNamedBufferSubData(command_template.id, live_commands.id, 0, 0,
                           static_cast<GLsizeiptr>(kAsteroidBucketCount) * kAsteroidIndirectStride);
  glBindBufferBase(GL_SHADER_STORAGE_BUFFER, 0, transform_buffer.id);
  glBindBufferBase(GL_SHADER_STORAGE_BUFFER, 1, renderable_buffer.id);
  glBindBufferBase(GL_SHADER_STORAGE_BUFFER, 2, instance_buffer.id);
  glBindBufferBase(GL_SHADER_STORAGE_BUFFER, 3, live_commands.id);

  glUseProgram(assemble_program.id);
  const glm::mat3 rot(treadmill);
  glUniformMatrix4fv(assemble_uniforms.treadmill, 1, GL_FALSE, glm::value_ptr(treadmill));
  glUniformMatrix3fv(assemble_uniforms.treadmill_rot, 1, GL_FALSE, glm::value_ptr(rot));
  glUniform1ui(assemble_uniforms.renderable_count, renderable_count_);
  glUniform1ui(assemble_uniforms.bucket_cap, kAsteroidBucketCap);
  glUniform4fv(assemble_uniforms.frustum_planes, 6, glm::value_ptr(planes.planes[0]));
  glUniform3fv(assemble_uniforms.camera_pos, 1, glm::value_ptr(camera_pos));
  glUniform3fv(assemble_uniforms.planet_dir, 1, glm::value_ptr(occlusion.dir_to_center));
  glUniform1f(assemble_uniforms.camera_dist, occlusion.distance);
  glUniform1f(assemble_uniforms.cos_planet_angle_sq, occlusion.horizon_cos_sq);
  glUniform1f(assemble_uniforms.rhs, occlusion.cone_threshold);
  glUniform1f(assemble_uniforms.camera_outside_planet, occlusion.camera_outside ? 1.0f : 0.0f);

  profile::GpuScope gpu("render.asteroids.assemble");
  // Rounds up to groups of 64: 130 renderables give 193 / 64 = 3 groups, and 0 gives 0, which
  // dispatches nothing.
  glDispatchCompute((renderable_count_ + 63u) / 64u, 1, 1);
  // Draws issued without this barrier could read instances or commands from before the dispatch's
  // writes.
  glMemoryBarrier(kAssembleBarrier);
}

void AsteroidPass::submit_draws(GLuint program_id) {
  if (has_draws_ == 0) return;
  profile::CpuScope cpu("render.asteroids.submit");
  profile::GpuScope gpu("render.asteroids.submit");
  gl_state_cache().apply(PassState{true, true, 0, 1});
  glUseProgram(program_id);
  glBindBuffer(GL_DRAW_INDIRECT_BUFFER, live_commands.id);
  // Each bucket has its own vertex array and index buffer, so each needs its own call.
  for (const std::uint16_t b : staging.used_buckets) {
    glBindVertexArray(pool_entries[b].vao.id);
    // With an indirect buffer bound, the pointer argument is a byte offset: bucket 3 reads its
    // command at 3 * kAsteroidIndirectStride.
    glDrawElementsIndirect(GL_TRIANGLES, GL_UNSIGNED_INT,
                           reinterpret_cast<const void*>(static_cast<std::uintptr_t>(b) * kAsteroidIndirectStride));
  }
  glBindBuffer(GL_DRAW_INDIRECT_BUFFER, 0);
}

}  // namespace zelvo
