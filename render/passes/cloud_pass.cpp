/*
 * Draws the planet sphere as a cloud shell through the shared lit-shell routine. The constructor
 * looks up the uniforms and fixes the texture unit once, so render only passes on the mesh, the
 * matrix and the shell scale.
 */
#include "render/passes/cloud_pass.h"

#include "profile/profile.h"
#include "render/gl_bindings.h"
#include "render/passes/lit_shell.h"
#include "render/passes/shell_params.h"
#include "render/shader_program.h"

namespace zelvo {

CloudPass::CloudPass(const AssetStore& assets)
    : program(build_shader_program(assets, "cloud")),
      model_location(required_uniform(program.id, "cloud", "uModel")),
      normal_location(required_uniform(program.id, "cloud", "uNormalMat")) {
  const GLint clouds = required_uniform(program.id, "cloud", "uClouds");
  // glUniform1i writes to the current program, so this must come first.
  glUseProgram(program.id);
  glUniform1i(clouds, static_cast<GLint>(binding::kUnitClouds));
}

void CloudPass::render(const Mesh& sphere, const glm::mat4& world) {
  const profile::CpuScope cpu("render.clouds");
  const profile::GpuScope gpu("render.clouds");
  draw_lit_shell(program.id, model_location, normal_location, sphere, world, shells::kCloudShellScale);
}

}  // namespace zelvo
