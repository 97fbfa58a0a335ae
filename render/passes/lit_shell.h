#pragma once
// The moss and cloud layers are drawn the same way and differ only in their
// program and radius, so the draw lives here once.

#include <glm/mat4x4.hpp>

#include "render/gl.h"
#include "render/mesh.h"

namespace zelvo {

// Draws `sphere` (the planet's unit sphere) with `program` as a shell of
// radius `scale` that turns and tilts with the planet under `world`:
// depth-tested, alpha-blended, no depth writes. The program's model and
// normal-matrix uniforms sit at `model_location` and `normal_location`.
void draw_lit_shell(GLuint program, GLint model_location, GLint normal_location, const Mesh& sphere,
                    const glm::mat4& world, float scale);

}  // namespace zelvo
