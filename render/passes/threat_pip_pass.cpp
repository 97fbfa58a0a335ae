/*
 * Picks the threats worth pointing at, turns them into screen vertices and draws these through the
 * shared screen-mark helper. The constructor prepares the vertex array and buffer that each draw
 * streams into.
 */
#include "render/passes/threat_pip_pass.h"

#include "profile/profile.h"
#include "render/frame_view.h"
#include "render/passes/screen_mark_draw.h"
#include "render/shader_program.h"

namespace zelvo {

ThreatPipPass::ThreatPipPass(const AssetStore& assets)
    : program(build_shader_program(assets, "threat_pip")) {
  detail::setup_screen_vertex_array(vao, vbo);
}

void ThreatPipPass::render(const FrameView& view, int x, int y, int w, int h,
                           const glm::mat4& treadmill, const glm::vec3& aim,
                           std::span<const glm::vec3> threats) {
  // Nothing to point at, or a letterbox without area, ends the call before the profiling scopes
  // open.
  if (threats.empty() || w <= 0 || h <= 0) return;
  profile::CpuScope cpu_scope("render.threat_pips");
  profile::GpuScope gpu_scope("render.threat_pips");
  const ThreatPipCamera camera{view.view_proj, view.eye, compute_planet_occlusion_state(view), w,
                               h};
  const ThreatPipSelection selection = select_threat_pips(camera, treadmill, aim, threats);
  // With no threat selected, the vertices and the buffer keep their old contents and nothing is
  // drawn.
  if (selection.count == 0) return;
  build_threat_pip_vertices(selection, vertices);
  detail::draw_screen_vertices(program, vao, vbo, capacity, vertices, x, y, w, h);
}

}  // namespace zelvo
