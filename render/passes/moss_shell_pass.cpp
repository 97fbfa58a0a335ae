#include "render/passes/moss_shell_pass.h"

#include <glm/gtc/type_ptr.hpp>

#include "profile/profile.h"
#include "render/frame_view.h"
#include "render/gl_bindings.h"
#include "render/passes/shell_params.h"
#include "render/shader_program.h"

namespace zelvo {

MossShellPass::MossShellPass(const AssetStore& assets)
    : program(build_shader_program(assets, "moss_shell", "planet", "moss_shell")),
      model_location(required_uniform(program.id, "moss_shell", "uModel")),
      normal_location(required_uniform(program.id, "moss_shell", "uNormalMat")) {
  const GLint albedo = required_uniform(program.id, "moss_shell", "uAlbedo");
  const GLint vegetation = required_uniform(program.id, "moss_shell", "uVegetation");
  const GLint shadow = required_uniform(program.id, "moss_shell", "uShadowMap");
  glUseProgram(program.id);
  glUniform1i(albedo, static_cast<GLint>(binding::kUnitAlbedo));
  glUniform1i(vegetation, static_cast<GLint>(binding::kUnitVegetation));
  glUniform1i(shadow, static_cast<GLint>(binding::kUnitShadowMap));
}

void MossShellPass::render(const Mesh& sphere, const glm::mat4& world) {
  const profile::CpuScope cpu("render.moss_shell");
  const profile::GpuScope gpu("render.moss_shell");
  // The planet's own model (turn, tilt, radius) at the shell's radius.
  const LitUniforms t = make_lit_uniforms(world, shells::kMossShellScale);
  gl_state_cache().apply(PassState{true, false, 1, 0});
  glUseProgram(program.id);
  glUniformMatrix4fv(model_location, 1, GL_FALSE, glm::value_ptr(t.model));
  glUniformMatrix3fv(normal_location, 1, GL_FALSE, glm::value_ptr(t.normal));
  glBindVertexArray(sphere.vao.id);
  glDrawElements(GL_TRIANGLES, sphere.index_count, GL_UNSIGNED_INT, nullptr);
}

}  // namespace zelvo
