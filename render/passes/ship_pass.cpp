/*
 * Places and draws the player ship while stamping its visible pixels into the stencil buffer, and
 * prepares a second, depth-only program for its shadow. The constructor uploads what never
 * changes, the shard centres and the shadow map's texture unit, into the programs. Each render
 * call sets the state and stencil rules, builds the matrices from heading and bank, and uploads
 * the rest before drawing.
 */
#include "render/passes/ship_pass.h"

#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/type_ptr.hpp>
#include <glm/matrix.hpp>

#include "profile/profile.h"
#include "render/gl_objects.h"
#include "render/mesh.h"
#include "render/mesh_builders.h"
#include "render/gl_bindings.h"
#include "render/shader_program.h"

namespace zelvo {

// A vertex goes through these steps from last to first: scaled, pitched, banked, turned to the
// heading, and only then lifted to 2.48. Moving the translation elsewhere would make the ship
// swing about the planet's centre or shrink its height.
glm::mat4 ship_model_matrix(float heading, float bank) {
  glm::mat4 m = glm::translate(glm::mat4(1.0f), glm::vec3(0.0f, 2.48f, 0.0f));
  m = glm::rotate(m, heading, glm::vec3(0.0f, 1.0f, 0.0f));
  m = glm::rotate(m, bank, glm::vec3(0.0f, 0.0f, 1.0f));
  m = glm::rotate(m, kShipPitch, glm::vec3(1.0f, 0.0f, 0.0f));
  return glm::scale(m, glm::vec3(kShipScale));
}

// The inverse undoes the scale, so with 0.09 normals come out about 11.1 times longer: their
// directions are right but they are not unit length. The upper 3x3 must be invertible.
glm::mat3 ship_normal_matrix(const glm::mat4& model) { return glm::transpose(glm::inverse(glm::mat3(model))); }

std::array<glm::vec3, kShipShardCount> ship_shard_centroids() {
  std::array<glm::vec3, kShipShardCount> out{};
  for (int t = 0; t < kShipShardCount; ++t) {
    // Nine floats per triangle, three corners of x, y, z; triangle 2 starts at float 18.
    const float* c = &detail::kShipTris[9 * t];
    const glm::vec3 a(c[0], c[1], c[2]), b(c[3], c[4], c[5]), d(c[6], c[7], c[8]);
    out[static_cast<std::size_t>(t)] = (a + b + d) / 3.0f;
  }
  return out;
}

ShipPass::ShipPass(const AssetStore& store)
    : program(build_shader_program(store, "ship")),
      shadow_program(build_vs_only_shader_program(store, "shadow_ship")) {
  const GLuint p = program.id;
  uniforms.model = required_uniform(p, "ship", "uModel");
  uniforms.normal_mat = required_uniform(p, "ship", "uNormalMat");
  uniforms.base_color = required_uniform(p, "ship", "uBaseColor");
  uniforms.accent_color = required_uniform(p, "ship", "uAccentColor");
  uniforms.invuln_seconds = required_uniform(p, "ship", "uInvulnSeconds");
  uniforms.boost_intensity = required_uniform(p, "ship", "uBoostIntensity");
  uniforms.death_seconds = required_uniform(p, "ship", "uDeathSeconds");
  uniforms.shard_centroid = required_uniform(p, "ship", "uShardCentroid");
  shadow_model = required_uniform(shadow_program.id, "shadow_ship", "uModel");
  shadow_death_seconds = required_uniform(shadow_program.id, "shadow_ship", "uDeathSeconds");

  const std::array<glm::vec3, kShipShardCount> centroids = ship_shard_centroids();
  // glUniform calls write to the program in use, so each program is made current before its own
  // uploads. The values stay with the program, which is why the centres are sent once and not per
  // frame.
  glUseProgram(shadow_program.id);
  glUniform3fv(required_uniform(shadow_program.id, "shadow_ship", "uShardCentroid"), kShipShardCount,
               glm::value_ptr(centroids[0]));
  glUseProgram(p);
  glUniform3fv(uniforms.shard_centroid, kShipShardCount, glm::value_ptr(centroids[0]));
  glUniform1i(required_uniform(p, "ship", "uShadowMap"), binding::kUnitShadowMap);
}

void ShipPass::render(const Mesh& ship, float heading, float bank, float invuln, float boost, float death) {
  profile::CpuScope cpu("render.ship");
  profile::GpuScope gpu("render.ship");
  gl_state_cache().apply(PassState{true, true, 0, 0});
  // Declared before the stencil state is touched, so leaving the scope by any route puts it back.
  StencilRestore restore;
  glEnable(GL_STENCIL_TEST);
  glStencilMask(0xFF);
  glStencilFunc(GL_ALWAYS, kShipStencil, 0xFF);
  // The value is written only where the depth test passes, so parts of the ship hidden behind
  // something nearer leave no mark.
  glStencilOp(GL_KEEP, GL_KEEP, GL_REPLACE);

  const glm::mat4 model = ship_model_matrix(heading, bank);
  const glm::mat3 normal = ship_normal_matrix(model);
  glUseProgram(program.id);
  glUniformMatrix4fv(uniforms.model, 1, GL_FALSE, glm::value_ptr(model));
  glUniformMatrix3fv(uniforms.normal_mat, 1, GL_FALSE, glm::value_ptr(normal));
  glUniform3fv(uniforms.base_color, 1, glm::value_ptr(kShipBaseColor));
  glUniform3fv(uniforms.accent_color, 1, glm::value_ptr(kShipAccentColor));
  glUniform1f(uniforms.invuln_seconds, invuln);
  glUniform1f(uniforms.boost_intensity, boost);
  glUniform1f(uniforms.death_seconds, death);
  glBindVertexArray(ship.vao.id);
  glDrawElements(GL_TRIANGLES, ship.index_count, GL_UNSIGNED_INT, nullptr);
}

}  // namespace zelvo
