/*
 * Draws the pickups as two instanced batches, bombs and rapid fire, with one program. Each call
 * sorts the pickups into two staging lists, then uploads and draws each list that has entries.
 * Both batches share the motion uniforms, so these are set again before each draw.
 */
#include "render/passes/pickup_pass.h"

#include "profile/profile.h"
#include "render/gl_bindings.h"
#include "render/mesh_builders.h"
#include "render/passes/stream_buffer.h"
#include "render/shader_program.h"

namespace zelvo {

// The position takes the whole treadmill matrix, while the three rotation axes take only its 3x3
// part, since directions must not be shifted.
PickupInstance make_pickup_instance(const glm::mat4& treadmill, const PickupRender& pickup) {
  const glm::mat3 r(treadmill);
  PickupInstance inst;
  inst.position = glm::vec3(treadmill * glm::vec4(pickup.position, 1.0f));
  inst.seed = pickup.seed;
  inst.color = pickup.color;
  inst.fade = pickup.fade;
  inst.axis0 = r * pickup.rotation[0];
  inst.axis1 = r * pickup.rotation[1];
  inst.axis2 = r * pickup.rotation[2];
  return inst;
}

// A motion of 0 stops both spin and bob: the bob rate stays at 1.6, but with an amplitude of 0 it
// moves nothing.
PickupMotion bomb_pickup_motion(float motion) { return {motion * 1.1f, 1.6f, motion * 0.035f}; }
PickupMotion rapid_pickup_motion(float motion) { return {motion * 2.4f, 2.4f, motion * 0.02f}; }

void stage_pickups(const glm::mat4& treadmill, std::span<const PickupRender> pickups,
                   std::vector<PickupInstance>& bombs, std::vector<PickupInstance>& rapids) {
  bombs.clear();
  rapids.clear();
  for (const PickupRender& p : pickups) {
    (p.rapid ? rapids : bombs).push_back(make_pickup_instance(treadmill, p));
  }
}

namespace {

// Five vec4 attributes, 16 bytes apart, cover the whole 80-byte PickupInstance; a change to that
// struct has to be matched here and in the shader.
void set_up_pool(InstancedMesh& pool, const Mesh& mesh) {
  set_up_instanced_mesh(pool, mesh, static_cast<GLsizei>(sizeof(PickupInstance)),
                        {{3, 4, 0}, {4, 4, 16}, {5, 4, 32}, {6, 4, 48}, {7, 4, 64}});
}

}  // namespace

PickupPass::PickupPass(const AssetStore& store) : program(build_shader_program(store, "pickup")) {
  spin_rate = required_uniform(program.id, "pickup", "uSpinRate");
  bob_rate = required_uniform(program.id, "pickup", "uBobRate");
  bob_amp = required_uniform(program.id, "pickup", "uBobAmp");
  const SphereMeshData bomb = make_icosphere(0.062f, 1);
  // The meshes must exist before set_up_pool, which attaches their buffers to the pools' vertex
  // arrays, and they must live as long as the pools do.
  bomb_mesh.emplace(bomb.vertices.data(), bomb.vertices.size(), bomb.indices.data(), bomb.indices.size());
  rapid_mesh.emplace(make_corner_cube_mesh(0.045f));
  set_up_pool(bomb_pool, *bomb_mesh);
  set_up_pool(weapon_pool, *rapid_mesh);
  bomb_staging.reserve(64);
  weapon_staging.reserve(64);
  glUseProgram(program.id);
  glUniform1i(required_uniform(program.id, "pickup", "uShadowMap"), binding::kUnitShadowMap);
}

void PickupPass::render(const glm::mat4& treadmill, std::span<const PickupRender> pickups, float motion) {
  if (pickups.empty()) return;
  profile::CpuScope cpu("render.pickups");
  profile::GpuScope gpu("render.pickups");
  stage_pickups(treadmill, pickups, bomb_staging, weapon_staging);
  if (bomb_staging.empty() && weapon_staging.empty()) return;
  // These are solid, so depth is written and blending is off, unlike in the glow pass.
  gl_state_cache().apply(PassState{true, true, 0, 0});
  glUseProgram(program.id);
  auto draw = [&](InstancedMesh& pool, const std::vector<PickupInstance>& list, const PickupMotion& m) {
    // An empty list skips both the upload and the draw, so a frame with bombs alone issues a
    // single draw.
    if (list.empty()) return;
    stream_to_buffer(pool.instance_buffer, pool.capacity, list.data(), list.size() * sizeof(PickupInstance));
    glUniform1f(spin_rate, m.spin_rate);
    glUniform1f(bob_rate, m.bob_rate);
    glUniform1f(bob_amp, m.bob_amp);
    draw_instanced_mesh(pool, list.size(), "pickup_instanced_draw_count");
  };
  draw(bomb_pool, bomb_staging, bomb_pickup_motion(motion));
  draw(weapon_pool, weapon_staging, rapid_pickup_motion(motion));
}

}  // namespace zelvo
