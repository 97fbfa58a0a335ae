/*
 * Draws the planet's sphere mesh as a haze shell in a single indexed draw. The constructor looks
 * up the uniform locations once, and render sends the model matrix, colours, radii and strengths
 * again on each call. Active cells are passed as a count plus an array of vec4.
 */
#include "render/passes/haze_pass.h"

#include <glm/gtc/type_ptr.hpp>

#include "profile/profile.h"
#include "render/frame_view.h"
#include "render/passes/shell_params.h"
#include "render/shader_program.h"

namespace zelvo {

HazePass::HazePass(const AssetStore& assets)
    : program(build_shader_program(assets, "haze")),
      model_location(required_uniform(program.id, "haze", "uModel")),
      inner_color_location(required_uniform(program.id, "haze", "uInnerColor")),
      outer_color_location(required_uniform(program.id, "haze", "uOuterColor")),
      power_location(required_uniform(program.id, "haze", "uPower")),
      planet_radius_location(required_uniform(program.id, "haze", "uPlanetRadius")),
      atmo_radius_location(required_uniform(program.id, "haze", "uAtmoRadius")),
      intensity_location(required_uniform(program.id, "haze", "uIntensity")),
      bloom_boost_location(required_uniform(program.id, "haze", "uBloomBoost")),
      bloom_concentration_location(required_uniform(program.id, "haze", "uBloomConcentration")),
      active_count_location(required_uniform(program.id, "haze", "uActiveCount")),
      active_cells_world_location(required_uniform(program.id, "haze", "uActiveCellsWorld")) {}

void HazePass::render(const Mesh& sphere, const ActiveCellsPacket& cells) {
  const profile::CpuScope cpu("render.haze");
  const profile::GpuScope gpu("render.haze");
  const glm::mat4 model = shells::haze_model();
  // Clamped like the shield's: the arrays hold 24 entries.
  const std::int32_t count = shells::clamp_cell_count(cells.count);
  gl_state_cache().apply(PassState{true, false, 3, 0});
  // The glUniform calls below write to the current program, so it must be bound before them.
  glUseProgram(program.id);
  glUniformMatrix4fv(model_location, 1, GL_FALSE, glm::value_ptr(model));
  glUniform3fv(inner_color_location, 1, glm::value_ptr(shells::kHazeInnerColor));
  glUniform3fv(outer_color_location, 1, glm::value_ptr(shells::kHazeOuterColor));
  glUniform1f(power_location, shells::kHazePower);
  glUniform1f(planet_radius_location, kPlanetRadius);
  glUniform1f(atmo_radius_location, shells::kHazeRadius);
  glUniform1f(intensity_location, shells::kHazeIntensity);
  glUniform1f(bloom_boost_location, shells::kHazeBloomBoost);
  glUniform1f(bloom_concentration_location, shells::kHazeBloomConcentration);
  // Sent even when it is 0: the array upload is then skipped, and without this the count of an
  // earlier frame would stay in the program.
  glUniform1i(active_count_location, count);
  // The pointer to the first cell serves for the whole run, so the cells must lie next to each
  // other in memory.
  if (count > 0) glUniform4fv(active_cells_world_location, count, glm::value_ptr(cells.cells_world[0]));
  glBindVertexArray(sphere.vao.id);
  // The null pointer is an offset of 0 into the index buffer attached to the sphere's vertex
  // array, which holds 32-bit indices.
  glDrawElements(GL_TRIANGLES, sphere.index_count, GL_UNSIGNED_INT, nullptr);
}

}  // namespace zelvo
