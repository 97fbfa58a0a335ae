#pragma once
// What the reticle and threat pip passes share on the GL side.

#include <cstdint>
#include <vector>

#include "render/gl_objects.h"
#include "render/passes/screen_marks.h"

namespace zelvo::detail {

// Attaches `vbo` to binding 0 of `vao` in the ScreenVertex layout.
void setup_screen_vertex_array(GlVertexArray& vao, GlBuffer& vbo);

// Streams `vertices` and draws them as triangles, flat over the window
// framebuffer inside the letterbox (x, y, w, h).
void draw_screen_vertices(GlProgram& program, GlVertexArray& vao, GlBuffer& vbo,
                          std::int64_t& capacity, const std::vector<ScreenVertex>& vertices,
                          int x, int y, int w, int h);

}  // namespace zelvo::detail
