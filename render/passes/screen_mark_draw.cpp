/*
 * Draws flat coloured triangles straight onto the window: the vertex array is set up once, then
 * each draw uploads its vertices, selects the target and viewport and draws.
 */
#include "render/passes/screen_mark_draw.h"

#include "render/passes/stream_buffer.h"

namespace zelvo::detail {

void setup_screen_vertex_array(GlVertexArray& vao, GlBuffer& vbo) {
  bind_vao_buffer(vao.id, 0, vbo.id, sizeof(ScreenVertex), 0, {{0, 2, 0}, {1, 4, 8}});
}

void draw_screen_vertices(GlProgram& program, GlVertexArray& vao, GlBuffer& vbo,
                          std::int64_t& capacity, const std::vector<ScreenVertex>& vertices,
                          int x, int y, int w, int h) {
  stream_to_buffer(vbo, capacity, vertices.data(), vertices.size() * sizeof(ScreenVertex));
  // Framebuffer 0 is bound because an earlier pass may have left another target current.
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  glViewport(x, y, w, h);
  gl_state_cache().apply(PassState{false, false, 1, 0});
  glUseProgram(program.id);
  glBindVertexArray(vao.id);
  glDrawArrays(GL_TRIANGLES, 0, gl_to_sizei(vertices.size(), "screen_mark_vertex_count"));
}

}  // namespace zelvo::detail
