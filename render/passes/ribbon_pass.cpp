/*
 * Turns a list of polylines into triangle strips and draws them, one strip per ribbon. The
 * constructor fixes the vertex layout and looks up the uniforms; each render call then expands on
 * the CPU, uploads once for all ribbons and issues the draws from the batch list.
 */
#include "render/passes/ribbon_pass.h"

#include "profile/profile.h"
#include "render/passes/stream_buffer.h"
#include "render/shader_program.h"

namespace zelvo {

RibbonPass::RibbonPass(const AssetStore& assets)
    : program(build_shader_program(assets, "ribbon")),
      thickness_location(required_uniform(program.id, "ribbon", "uThickness")),
      wobble_amp_location(required_uniform(program.id, "ribbon", "uWobbleAmp")),
      wobble_freq_location(required_uniform(program.id, "ribbon", "uWobbleFreq")),
      wobble_seed_location(required_uniform(program.id, "ribbon", "uWobbleSeed")),
      color_location(required_uniform(program.id, "ribbon", "uColor")),
      intensity_location(required_uniform(program.id, "ribbon", "uIntensity")) {
  bind_vao_buffer(vao.id, 0, vbo.id, sizeof(RibbonVertex), 0,
                  {{0, 3, 0}, {1, 3, 12}, {2, 1, 24}, {3, 1, 28}});
  staging.reserve(2048);
  batches.reserve(kMaxRibbonsPerCall);
}

void RibbonPass::render(std::span<const Ribbon> ribbons) {
  if (ribbons.empty()) return;
  profile::CpuScope cpu_scope("render.ribbons");
  profile::GpuScope gpu_scope("render.ribbons");
  // Each batch keeps a pointer into `ribbons`, so the caller's list must stay in place until the
  // draw loop has finished.
  expand_ribbons(ribbons, staging, batches);
  // Skipped ribbons can leave nothing to upload even though the list was not empty.
  if (staging.empty()) return;
  stream_to_buffer(vbo, capacity, staging.data(), staging.size() * sizeof(RibbonVertex));
  gl_state_cache().apply(PassState{true, false, 3, 0});
  glUseProgram(program.id);
  glBindVertexArray(vao.id);
  for (const RibbonBatch& b : batches) {
    const Ribbon& r = *b.ribbon;
    glUniform1f(thickness_location, r.thickness);
    glUniform1f(wobble_amp_location, r.wobble_amplitude);
    glUniform1f(wobble_freq_location, r.wobble_frequency);
    glUniform1f(wobble_seed_location, r.wobble_seed);
    glUniform3f(color_location, r.color.x, r.color.y, r.color.z);
    glUniform1f(intensity_location, r.intensity);
    // `first` and `count` are in vertices: after a 3-point ribbon the next starts at 6.
    glDrawArrays(GL_TRIANGLE_STRIP, b.first, b.count);
  }
}

}  // namespace zelvo
