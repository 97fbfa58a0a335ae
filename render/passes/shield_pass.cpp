/*
 * Draws the planet's shield shell as one indexed mesh, with its colour driven by danger and its
 * lit cells by a packet from the scene. Each render call first derives the matrices, tint and
 * clamped cell count on the CPU, then sets the GL state, uploads the uniforms and draws. The pass
 * keeps only its program and uniform locations between calls.
 */
#include "render/passes/shield_pass.h"

#include <glm/gtc/type_ptr.hpp>

#include "profile/profile.h"
#include "render/frame_view.h"
#include "render/passes/shell_params.h"
#include "render/shader_program.h"

namespace zelvo {

ShieldPass::ShieldPass(const AssetStore& assets)
    : program(build_shader_program(assets, "shield")),
      model_location(required_uniform(program.id, "shield", "uModel")),
      normal_location(required_uniform(program.id, "shield", "uNormalMat")),
      color_location(required_uniform(program.id, "shield", "uColor")),
      thickness_location(required_uniform(program.id, "shield", "uThickness")),
      danger_location(required_uniform(program.id, "shield", "uDanger")),
      active_count_location(required_uniform(program.id, "shield", "uActiveCount")),
      active_ids_location(required_uniform(program.id, "shield", "uActiveIds")),
      active_cells_location(required_uniform(program.id, "shield", "uActiveCells")) {}

void ShieldPass::render(const Mesh& sphere, const glm::mat4& world, float danger, const ActiveCellsPacket& cells) {
  const profile::CpuScope cpu("render.shield");
  const profile::GpuScope gpu("render.shield");
  // The planet's own model (turn, tilt, radius) at the shell's radius.
  const LitUniforms t = make_lit_uniforms(world, shells::kShieldRadius);
  // Danger 0.5 gives the colour (0.675, 0.55, 0.65); the shader receives the same clamped value
  // the colour was blended with.
  const shells::ShieldTint tint = shells::shield_tint(danger);
  // The packet comes from the scene: a count past the arrays would read (and
  // upload) beyond them, so it is clamped here and again in the shaders.
  const std::int32_t count = shells::clamp_cell_count(cells.count);
  gl_state_cache().apply(PassState{true, false, 3, 0});
  glUseProgram(program.id);
  glUniformMatrix4fv(model_location, 1, GL_FALSE, glm::value_ptr(t.model));
  glUniformMatrix3fv(normal_location, 1, GL_FALSE, glm::value_ptr(t.normal));
  glUniform3fv(color_location, 1, glm::value_ptr(tint.color));
  glUniform1f(thickness_location, shells::kShieldThickness);
  glUniform1f(danger_location, tint.danger);
  glUniform1i(active_count_location, count);
  // Only the first `count` entries are replaced, so later ones may still hold cells of an earlier
  // frame. The count uploaded above must therefore always match these arrays.
  if (count > 0) {
    glUniform1iv(active_ids_location, count, cells.ids);
    glUniform4fv(active_cells_location, count, glm::value_ptr(cells.cells[0]));
  }
  glBindVertexArray(sphere.vao.id);
  // The mesh's triangle order matters here, because cell ids are triangle numbers.
  glDrawElements(GL_TRIANGLES, sphere.index_count, GL_UNSIGNED_INT, nullptr);
}

}  // namespace zelvo
