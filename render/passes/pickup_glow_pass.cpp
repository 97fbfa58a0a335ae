/*
 * Projects each visible pickup down onto a sphere just above the ground and draws an additive quad
 * there. Staging works out the instances on the CPU; render() then uploads them and draws them all
 * in one call.
 */
#include "render/passes/pickup_glow_pass.h"

#include <glm/geometric.hpp>

#include "profile/profile.h"
#include "render/passes/stream_buffer.h"
#include "render/shader_program.h"

namespace zelvo {

void stage_pickup_glows(const glm::mat4& treadmill, std::span<const PickupRender> pickups,
                        std::vector<PickupGlowInstance>& out) {
  out.clear();
  out.reserve(pickups.size());
  for (const PickupRender& p : pickups) {
    if (!(p.fade > 0.0f)) continue;
    const float len = glm::length(p.position);
    // A position this close to the centre has no usable direction to normalize; a NaN length fails
    // the test as well.
    if (!(len >= 1e-4f)) continue;
    PickupGlowInstance g;
    // Only the direction of the position counts: a pickup at (0, 3.2, 0) gets its glow at (0,
    // 1.604, 0) before the treadmill turns it.
    g.ground = glm::vec3(treadmill * glm::vec4(glm::normalize(p.position) * kPickupGlowGroundRadius, 1.0f));
    g.size = kPickupGlowSize;
    // Blending is additive, so a darker colour is a fainter glow.
    g.color = p.color * p.fade;
    g.seed = p.seed;
    out.push_back(g);
  }
}

PickupGlowPass::PickupGlowPass(const AssetStore& store) : program(build_shader_program(store, "pickup_glow")) {
  pulse_rate = required_uniform(program.id, "pickup_glow", "uPulseRate");
  bind_vao_buffer(vao.id, 0, instance_buffer.id, static_cast<GLsizei>(sizeof(PickupGlowInstance)), 1,
                  {{0, 4, 0}, {1, 4, 16}});
  staging.reserve(64);
}

void PickupGlowPass::render(const glm::mat4& treadmill, std::span<const PickupRender> pickups) {
  if (pickups.empty()) return;
  profile::CpuScope cpu("render.pickup_glow");
  profile::GpuScope gpu("render.pickup_glow");
  stage_pickup_glows(treadmill, pickups, staging);
  if (staging.empty()) return;
  stream_to_buffer(instance_buffer, capacity, staging.data(), staging.size() * sizeof(PickupGlowInstance));
  gl_state_cache().apply(PassState{true, false, 3, 0});
  glUseProgram(program.id);
  glUniform1f(pulse_rate, kPickupGlowPulseRate);
  glBindVertexArray(vao.id);
  // The vertex array holds instance data only, so the four strip corners have to come from the
  // vertex index.
  glDrawArraysInstanced(GL_TRIANGLE_STRIP, 0, 4, gl_to_sizei(staging.size(), "pickup_glow_instanced_draw_count"));
}

}  // namespace zelvo
