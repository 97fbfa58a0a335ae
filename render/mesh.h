#pragma once
// Indexed triangle meshes on the GPU in the shared Vertex layout: attribute 0
// position, 1 normal, 2 texture coordinate, all on buffer binding 0.

#include <cstddef>

#include "render/gl.h"
#include "render/gl_objects.h"
#include "render/mesh_data.h"

namespace zelvo {

struct Mesh {
  // Uploads the vertices and indices once (static draw). Throws when a GL
  // object cannot be created or a size does not fit GL's types; objects made
  // so far are released on the way out.
  Mesh(const Vertex* vertices, std::size_t vertex_count, const unsigned* indices,
       std::size_t index_count);

  // Released in reverse: index buffer, vertex buffer, vertex array.
  GlVertexArray vao;
  GlBuffer vbo;
  GlBuffer ebo;
  GLsizei index_count = 0;
};

// Uploads mesh data built on the CPU.
Mesh upload_mesh(const SphereMeshData& data);

// The rapid-fire pickup: a cube of half-edge `size` standing on one corner.
Mesh make_corner_cube_mesh(float size);

// The player ship hull.
Mesh make_ship_mesh();

}  // namespace zelvo
