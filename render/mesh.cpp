/*
 * Copies indexed triangles into a vertex and an index buffer and wires both to a vertex array by
 * object name, so no current binding is disturbed. The factory functions build their data on the
 * CPU and go through upload_mesh, whose source vectors can be freed as soon as it returns.
 */
#include "render/mesh.h"

#include <cstdint>
#include <limits>
#include <stdexcept>
#include <string>

#include "render/mesh_builders.h"

namespace zelvo {

namespace {

// Compares against the quotient because count * stride could wrap before a check on the product;
// stride must not be 0.
GLsizeiptr byte_size(std::size_t count, std::size_t stride, const char* what) {
  constexpr auto kMax = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
  if (count > kMax / stride) {
    throw std::runtime_error(std::string("GLsizeiptr overflow in ") + what);
  }
  return static_cast<GLsizeiptr>(count * stride);
}

}  // namespace

Mesh::Mesh(const Vertex* vertices, std::size_t vertex_count, const unsigned* indices,
           std::size_t index_count_in) {
  glNamedBufferData(vbo.id, byte_size(vertex_count, sizeof(Vertex), "Mesh vbo"), vertices, GL_STATIC_DRAW);
  glNamedBufferData(ebo.id, byte_size(index_count_in, sizeof(unsigned), "Mesh ebo"), indices,
                    GL_STATIC_DRAW);
  glVertexArrayVertexBuffer(vao.id, 0, vbo.id, 0, static_cast<GLsizei>(sizeof(Vertex)));
  glVertexArrayElementBuffer(vao.id, ebo.id);
  constexpr GLint kComponents[3] = {3, 3, 2};
  // Byte offsets of position, normal and uv in the 32-byte Vertex; they must change together with
  // its layout.
  constexpr GLuint kOffsets[3] = {0, 12, 24};
  for (GLuint a = 0; a < 3; ++a) {
    glEnableVertexArrayAttrib(vao.id, a);
    glVertexArrayAttribFormat(vao.id, a, kComponents[a], GL_FLOAT, GL_FALSE, kOffsets[a]);
    glVertexArrayAttribBinding(vao.id, a, 0);
  }
  index_count = gl_to_sizei(index_count_in, "Mesh index_count");
}

Mesh upload_mesh(const SphereMeshData& data) {
  return Mesh(data.vertices.data(), data.vertices.size(), data.indices.data(), data.indices.size());
}

Mesh make_corner_cube_mesh(float size) { return upload_mesh(detail::make_corner_cube_data(size)); }

Mesh make_ship_mesh() { return upload_mesh(detail::make_ship_data()); }

}  // namespace zelvo
