/*
 * Draws one sphere as a see-through shell, taking both the model and the normal matrix from
 * `world` and `scale`.
 */
#include "render/passes/lit_shell.h"

#include <glm/gtc/type_ptr.hpp>

#include "render/frame_view.h"
#include "render/gl_objects.h"

namespace zelvo {

void draw_lit_shell(GLuint program, GLint model_location, GLint normal_location, const Mesh& sphere,
                    const glm::mat4& world, float scale) {
  // The planet's own model (turn, tilt, radius) at the shell's radius.
  const LitUniforms t = make_lit_uniforms(world, scale);
  // The depth test lets nearer solids hide the shell, and leaving depth unwritten keeps the shell
  // from hiding what is drawn after it.
  gl_state_cache().apply(PassState{true, false, 1, 0});
  glUseProgram(program);
  glUniformMatrix4fv(model_location, 1, GL_FALSE, glm::value_ptr(t.model));
  glUniformMatrix3fv(normal_location, 1, GL_FALSE, glm::value_ptr(t.normal));
  glBindVertexArray(sphere.vao.id);
  glDrawElements(GL_TRIANGLES, sphere.index_count, GL_UNSIGNED_INT, nullptr);
}

}  // namespace zelvo
