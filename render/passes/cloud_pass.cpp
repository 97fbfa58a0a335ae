#include "render/passes/cloud_pass.h"

#include <glm/gtc/type_ptr.hpp>

#include "profile/profile.h"
#include "render/frame_view.h"
#include "render/gl_bindings.h"
#include "render/passes/shell_params.h"
#include "render/shader_program.h"

namespace zelvo {

CloudPass::CloudPass(const AssetStore& assets)
    : program(build_shader_program(assets, "cloud")),
      model_location(required_uniform(program.id, "cloud", "uModel")),
      normal_location(required_uniform(program.id, "cloud", "uNormalMat")) {
  const GLint clouds = required_uniform(program.id, "cloud", "uClouds");
  glUseProgram(program.id);
  glUniform1i(clouds, static_cast<GLint>(binding::kUnitClouds));
}

void CloudPass::render(const Mesh& sphere, const glm::mat4& world) {
  const profile::CpuScope cpu("render.clouds");
  const profile::GpuScope gpu("render.clouds");
  // The planet's own model (turn, tilt, radius) at the shell's radius.
  const LitUniforms t = make_lit_uniforms(world, shells::kCloudShellScale);
  gl_state_cache().apply(PassState{true, false, 1, 0});
  glUseProgram(program.id);
  glUniformMatrix4fv(model_location, 1, GL_FALSE, glm::value_ptr(t.model));
  glUniformMatrix3fv(normal_location, 1, GL_FALSE, glm::value_ptr(t.normal));
  glBindVertexArray(sphere.vao.id);
  glDrawElements(GL_TRIANGLES, sphere.index_count, GL_UNSIGNED_INT, nullptr);
}

}  // namespace zelvo
