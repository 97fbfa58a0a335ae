#pragma once
// Clustered light culling: one compute dispatch per frame sorts the uploaded
// lights into the fixed 40 x 23 x 24 cluster grid of the camera's view volume.
// Every later world pass reads the result through storage bindings 5 and 6
// (shaders/common/lights.glsl).
//
// Life cycle: constructed once with the renderer (program, uniforms, the
// one-time slice table, three buffers bound to 5, 6 and 9 for the whole run);
// per frame `run` after the lights and the frame uniform block are uploaded;
// `read_stats` at the end of a frame that asked for statistics; destroyed with
// the renderer. Nothing is allocated per frame.
//
// A cluster lists at most 256 lights; further lights that touch it are
// dropped from that cluster and counted as overflow in the statistics.

#include <glm/vec2.hpp>

#include "assets_io/asset_store.h"
#include "render/gl.h"
#include "render/gl_objects.h"
#include "render/light_records.h"

namespace zelvo {

class LightCullPass {
 public:
  // Builds "light_cull" and its buffers. Throws on a missing shader or
  // uniform, and when the driver's storage-block limit is below the size of
  // the light-index buffer.
  explicit LightCullPass(const AssetStore& store);

  // `light_count` lights are in the light buffers; inv_proj_xy is
  // (1 / proj[0][0], 1 / proj[1][1]). With no light the cluster records are
  // cleared instead of dispatching. With `capture_stats` the statistics are
  // zeroed first, so they never add up across frames.
  void run(int light_count, glm::vec2 inv_proj_xy, bool capture_stats);

  // Synchronous read-back of the statistics the last captured run wrote.
  ClusterStats read_stats() const;

  GlProgram program;
  GLint loc_cluster_counts = -1;
  GLint loc_inv_proj_xy = -1;
  GLint loc_capture_stats = -1;
  GlBuffer clusters;
  GlBuffer light_indices;
  GlBuffer stats;
};

}  // namespace zelvo
