#pragma once
// A lit mesh drawn instanced from a buffer of per-instance records that is
// refilled every frame (by stream_to_buffer): the enemy bodies' solids and
// the pickups' shapes.

#include <cstddef>
#include <cstdint>
#include <initializer_list>

#include "render/gl.h"
#include "render/gl_objects.h"
#include "render/mesh.h"

namespace zelvo {

struct InstancedMesh {
  GlVertexArray vao;
  GlBuffer instance_buffer;
  std::int64_t capacity = 0;  // bytes
  std::int32_t index_count = 0;
};

// Points the vertex array at `mesh` (position, normal and uv at locations 0
// to 2) and at the instance buffer (binding 1, one record of `stride` bytes
// per instance, read through `instance_attribs`).
void set_up_instanced_mesh(InstancedMesh& pool, const Mesh& mesh, GLsizei stride,
                           std::initializer_list<VaoAttrib> instance_attribs);

// Draws `count` instances of the mesh with the program in use; `what` names
// the count in the error when it does not fit a GLsizei.
void draw_instanced_mesh(const InstancedMesh& pool, std::size_t count, const char* what);

}  // namespace zelvo
