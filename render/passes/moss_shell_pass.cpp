/*
 * Builds the moss program once, ties its samplers to fixed texture units, and each frame passes
 * its own program and radius to the shared shell draw.
 */
#include "render/passes/moss_shell_pass.h"

#include "profile/profile.h"
#include "render/gl_bindings.h"
#include "render/passes/lit_shell.h"
#include "render/passes/shell_params.h"
#include "render/shader_program.h"

namespace zelvo {

// The class declares `program` before the locations, so it is already built when they are looked
// up by its id.
MossShellPass::MossShellPass(const AssetStore& assets)
    : program(build_shader_program(assets, "moss_shell", "planet", "moss_shell")),
      model_location(required_uniform(program.id, "moss_shell", "uModel")),
      normal_location(required_uniform(program.id, "moss_shell", "uNormalMat")) {
  const GLint albedo = required_uniform(program.id, "moss_shell", "uAlbedo");
  const GLint vegetation = required_uniform(program.id, "moss_shell", "uVegetation");
  const GLint shadow = required_uniform(program.id, "moss_shell", "uShadowMap");
  // glUniform1i writes to the program in use, so this must come first. The values stay with the
  // program, which is why render() never sets them.
  glUseProgram(program.id);
  glUniform1i(albedo, static_cast<GLint>(binding::kUnitAlbedo));
  glUniform1i(vegetation, static_cast<GLint>(binding::kUnitVegetation));
  glUniform1i(shadow, static_cast<GLint>(binding::kUnitShadowMap));
}

void MossShellPass::render(const Mesh& sphere, const glm::mat4& world) {
  const profile::CpuScope cpu("render.moss_shell");
  const profile::GpuScope gpu("render.moss_shell");
  draw_lit_shell(program.id, model_location, normal_location, sphere, world, shells::kMossShellScale);
}

}  // namespace zelvo
