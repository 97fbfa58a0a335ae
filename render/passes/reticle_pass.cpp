/*
 * Rebuilds the reticle's vertices from the projected aim point each frame and draws them inside
 * the letterbox.
 */
#include "render/passes/reticle_pass.h"

#include "profile/profile.h"
#include "render/frame_view.h"
#include "render/passes/screen_mark_draw.h"
#include "render/shader_program.h"

namespace zelvo {

ReticlePass::ReticlePass(const AssetStore& assets)
    : program(build_shader_program(assets, "threat_pip")) {
  detail::setup_screen_vertex_array(vao, vbo);
  vertices.reserve(kReticleVertexCount);
}

void ReticlePass::render(const FrameView& view, int x, int y, int w, int h,
                         const glm::vec3& aim) {
  // A letterbox without area has no pixels to map the marks to.
  if (w <= 0 || h <= 0) return;
  profile::CpuScope cpu_scope("render.reticle");
  profile::GpuScope gpu_scope("render.reticle");
  // On false there is nothing to show, and the old contents of `vertices` are not drawn.
  if (!build_reticle_vertices(view.view_proj, w, h, aim, vertices)) return;
  detail::draw_screen_vertices(program, vao, vbo, capacity, vertices, x, y, w, h);
}

}  // namespace zelvo
