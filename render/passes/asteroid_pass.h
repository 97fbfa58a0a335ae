#pragma once
// Every asteroid body and lobe, assembled into per-mesh instance lists on the
// GPU and drawn with one indexed indirect draw per mesh in use.
//
// Life cycle: construct (programs, the 234 bucket meshes, the pass buffers);
// per frame `upload` the pool, then up to twice `run_assemble` (sun shadow,
// camera) each followed by `submit_draws` with the matching program; destroy.
// A bucket holds at most kAsteroidBucketCap instances per assemble: the GPU
// drops the rest of a crowded bucket for that assemble. The counts never come
// back to the CPU.

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include <glm/mat4x4.hpp>
#include <glm/vec3.hpp>

#include "asteroids/asteroid_pool.h"
#include "assets_io/asset_store.h"
#include "render/gl.h"
#include "render/gl_objects.h"
#include "render/mesh_data.h"
#include "render/passes/asteroid_records.h"

namespace zelvo {

struct FrustumPlanes;
struct PlanetOcclusionState;

// ---- the pass ------------------------------------------------------------------

struct AsteroidPoolEntry {
  GlVertexArray vao;
  GlBuffer vbo;
  GlBuffer ebo;
  std::int32_t index_count = 0;
};

namespace detail {
// Uploads one bucket mesh and points the entry's vertex array at it and at the
// bucket's slice of the instance buffer.
void build_asteroid_pool_entry(AsteroidPoolEntry& entry, const SphereMeshData& mesh,
                               GLuint instance_buffer, GLintptr byte_offset);
}  // namespace detail

class AsteroidPass {
 public:
  explicit AsteroidPass(const AssetStore& store);

  // Flattens the pool and streams it to the GPU. An empty pool only clears
  // has_draws.
  void upload(const AsteroidPool& pool);

  // Restarts the instance counts and culls every renderable into its bucket.
  void run_assemble(const glm::mat4& treadmill, const FrustumPlanes& planes, glm::vec3 camera_pos,
                    const PlanetOcclusionState& occlusion);

  // One indirect draw per bucket in use, with `program_id` ("asteroid" or
  // "shadow_asteroid").
  void submit_draws(GLuint program_id);

  bool has_draws() const { return has_draws_ != 0; }
  std::uint32_t renderable_count() const { return renderable_count_; }

  GlProgram program;  // "asteroid"
  GlProgram assemble_program;
  struct AssembleUniforms {
    GLint treadmill = -1;
    GLint treadmill_rot = -1;
    GLint renderable_count = -1;
    GLint bucket_cap = -1;
    GLint frustum_planes = -1;
    GLint camera_pos = -1;
    GLint planet_dir = -1;
    GLint camera_dist = -1;
    GLint cos_planet_angle_sq = -1;
    GLint rhs = -1;
    GLint camera_outside_planet = -1;
  } assemble_uniforms;
  GlProgram shadow_program;  // "shadow_asteroid", vertex stage only

  std::vector<AsteroidPoolEntry> pool_entries;  // kAsteroidBucketCount, by bucket

  GlBuffer instance_buffer;
  GlBuffer command_template;
  GlBuffer live_commands;
  GlBuffer transform_buffer;
  GlBuffer renderable_buffer;
  std::int64_t transform_capacity = 2048;    // records
  std::int64_t renderable_capacity = 8192;   // records

  AsteroidStaging staging;

 private:
  std::uint8_t has_draws_ = 0;
  std::uint32_t renderable_count_ = 0;
};

}  // namespace zelvo
