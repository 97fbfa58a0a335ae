/*
 * Runs the compute program that fills the per-cluster light records and index lists for later
 * shaders. The constructor uploads the fixed slice depths, allocates the buffers and attaches them
 * to their binding points; run relies on those bindings and sets only the per-call uniforms.
 * read_stats copies back the counters, which are fresh only after a run with capture_stats.
 */
#include "render/light_cull.h"

#include <stdexcept>

#include <fmt/format.h>

#include "render/frame_view.h"
#include "render/gl_bindings.h"
#include "render/shader_program.h"

namespace zelvo {

namespace {

constexpr const char* kProgram = "light_cull";

void clear_u32(GLuint buffer) {
  const GLuint zero = 0;
  glClearNamedBufferData(buffer, GL_R32UI, GL_RED_INTEGER, GL_UNSIGNED_INT, &zero);
}

}  // namespace

LightCullPass::LightCullPass(const AssetStore& store)
    : program(build_compute_shader_program(store, kProgram)),
      loc_cluster_counts(required_uniform(program.id, kProgram, "uClusterCounts")),
      loc_inv_proj_xy(required_uniform(program.id, kProgram, "uInvProjXY")),
      loc_capture_stats(required_uniform(program.id, kProgram, "uCaptureStats")) {
  const GLint loc_slice_z = required_uniform(program.id, kProgram, "uSliceZ");
  const auto slice_z = make_slice_depths();
  // Uniform values are kept in the program object, so this one upload of 25 boundaries for 24
  // slices outlasts the glUseProgram(0) below.
  glUseProgram(program.id);
  glUniform1fv(loc_slice_z, static_cast<GLsizei>(slice_z.size()), slice_z.data());
  glUseProgram(0);

  // The index lists are larger than the smallest storage block GL promises.
  GLint64 max_block = 0;
  glGetInteger64v(GL_MAX_SHADER_STORAGE_BLOCK_SIZE, &max_block);
  if (max_block < static_cast<GLint64>(kClusterLightListBytes)) {
    throw std::runtime_error(fmt::format(
        "light culling needs shader storage blocks of {} bytes, but this GL allows only {}",
        kClusterLightListBytes, max_block));
  }

  // The storage is immutable and has no flags, so the CPU can neither map it nor update it with
  // glNamedBufferSubData; shaders and GL clears fill it.
  glNamedBufferStorage(clusters.id, static_cast<GLsizeiptr>(kClusterBufferBytes), nullptr, 0);
  glBindBufferBase(GL_SHADER_STORAGE_BUFFER, binding::kClusters, clusters.id);
  glNamedBufferStorage(light_indices.id, static_cast<GLsizeiptr>(kClusterLightListBytes), nullptr, 0);
  glBindBufferBase(GL_SHADER_STORAGE_BUFFER, binding::kClusterLightLists, light_indices.id);
  glNamedBufferStorage(stats.id, sizeof(ClusterStats), nullptr, GL_DYNAMIC_STORAGE_BIT);
  glBindBufferBase(GL_SHADER_STORAGE_BUFFER, binding::kClusterStats, stats.id);
}

// light_count only chooses between clearing and dispatching here; it is not passed on as a
// uniform.
void LightCullPass::run(int light_count, glm::vec2 inv_proj_xy, bool capture_stats) {
  if (light_count <= 0) {
    // No light: every cluster is empty; the index lists are never read.
    clear_u32(clusters.id);
    if (capture_stats) clear_u32(stats.id);
    return;
  }
  // Without capture_stats the counters are not reset, so read_stats can return values from an
  // earlier run.
  if (capture_stats) clear_u32(stats.id);
  // The program is still in use when run returns, so a following pass must select its own.
  glUseProgram(program.id);
  glUniform3i(loc_cluster_counts, kClusterTilesX, kClusterTilesY, kClusterSlices);
  glUniform2f(loc_inv_proj_xy, inv_proj_xy.x, inv_proj_xy.y);
  glUniform1i(loc_capture_stats, capture_stats ? 1 : 0);
  glDispatchCompute(static_cast<GLuint>(kLightCullGroups), 1, 1);
  // Later shaders read the lists; a later clear or read-back of these
  // buffers needs the buffer-update bit as well.
  glMemoryBarrier(GL_SHADER_STORAGE_BARRIER_BIT | GL_BUFFER_UPDATE_BARRIER_BIT);
}

// The read-back makes the CPU wait until the GPU has finished writing the buffer, so calling it
// right after run can stall the frame.
ClusterStats LightCullPass::read_stats() const {
  ClusterStats out;
  glMemoryBarrier(GL_BUFFER_UPDATE_BARRIER_BIT);
  glGetNamedBufferSubData(stats.id, 0, sizeof(ClusterStats), &out);
  return out;
}

}  // namespace zelvo
