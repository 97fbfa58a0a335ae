/*
 * Uploads meshes into a real GL context and reads buffers and vertex array state back to compare
 * them with the data the CPU builders return. Every test starts by requiring a context, since each
 * goes on to create GL objects. Beyond the contents, the tests pin ownership: a moved-from mesh
 * holds no names, destruction frees all three objects, and a constructor that throws partway
 * leaves the log empty.
 */
#include "render/mesh.h"

#include <cstdint>
#include <cstring>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "render/mesh_builders.h"
#include "support/gl_context.h"
#include "support/log_capture.h"

namespace zelvo {
namespace {

// The size starts at -1 because a failed query leaves it untouched, and -1 can't match an expected
// size.
GLint buffer_size(GLuint buffer) {
  GLint size = -1;
  glGetNamedBufferParameteriv(buffer, GL_BUFFER_SIZE, &size);
  return size;
}

// Bytes are copied raw into T, so T must have the layout that was uploaded. If count goes past the
// end of the buffer, GL reports an error and the elements stay zeroed.
template <class T>
std::vector<T> read_buffer(GLuint buffer, std::size_t count) {
  std::vector<T> out(count);
  glGetNamedBufferSubData(buffer, 0, static_cast<GLsizeiptr>(count * sizeof(T)), out.data());
  return out;
}

TEST(MeshUpload, ShipAndCornerCubeLandInStaticBuffersWithTheVertexLayout) {
  ZELVO_REQUIRE_GL();
  test::LogCapture log;
  struct Case {
    const char* what;
    Mesh (*make)();
    SphereMeshData (*data)();
  };
  // The lambdas capture nothing, so they convert to plain function pointers; the size is therefore
  // written in both and has to agree.
  const Case cases[] = {
      {"ship", &make_ship_mesh, &detail::make_ship_data},
      {"corner cube", [] { return make_corner_cube_mesh(0.045f); },
       [] { return detail::make_corner_cube_data(0.045f); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Mesh mesh = c.make();
    // The data is built a second time rather than taken from the mesh, so the byte comparison
    // below also needs the builder to be repeatable to the bit.
    const SphereMeshData data = c.data();
    EXPECT_EQ(mesh.index_count, static_cast<GLsizei>(data.indices.size()));
    // A vertex is 32 bytes, eight floats, and an index 4: the cube's 24 vertices and 36 indices
    // take 768 and 144 bytes.
    EXPECT_EQ(buffer_size(mesh.vbo.id), static_cast<GLint>(data.vertices.size() * 32));
    EXPECT_EQ(buffer_size(mesh.ebo.id), static_cast<GLint>(data.indices.size() * 4));
    GLint usage = 0;
    glGetNamedBufferParameteriv(mesh.vbo.id, GL_BUFFER_USAGE, &usage);
    EXPECT_EQ(usage, GL_STATIC_DRAW);

    const auto verts = read_buffer<Vertex>(mesh.vbo.id, data.vertices.size());
    EXPECT_EQ(std::memcmp(verts.data(), data.vertices.data(), data.vertices.size() * sizeof(Vertex)), 0);
    EXPECT_EQ(read_buffer<std::uint32_t>(mesh.ebo.id, data.indices.size()), data.indices);

    GLint v = -1;
    // The index buffer binding is part of the vertex array's state, so binding the array is enough
    // for an indexed draw.
    glGetVertexArrayiv(mesh.vao.id, GL_ELEMENT_ARRAY_BUFFER_BINDING, &v);
    EXPECT_EQ(static_cast<GLuint>(v), mesh.ebo.id);
    glGetVertexArrayIndexediv(mesh.vao.id, 0, GL_VERTEX_BINDING_STRIDE, &v);
    EXPECT_EQ(v, 32);
    GLint64 offset = -1;
    glGetVertexArrayIndexed64iv(mesh.vao.id, 0, GL_VERTEX_BINDING_OFFSET, &offset);
    EXPECT_EQ(offset, 0);
    glGetVertexArrayIndexediv(mesh.vao.id, 0, GL_VERTEX_BINDING_BUFFER, &v);
    EXPECT_EQ(static_cast<GLuint>(v), mesh.vbo.id);
    // Attributes of 3, 3 and 2 floats follow each other without gaps, at bytes 0, 12 and 24, all
    // read from binding 0.
    const GLint sizes[3] = {3, 3, 2};
    const GLint offsets[3] = {0, 12, 24};
    for (GLuint a = 0; a < 3; ++a) {
      glGetVertexArrayIndexediv(mesh.vao.id, a, GL_VERTEX_ATTRIB_ARRAY_ENABLED, &v);
      EXPECT_EQ(v, GL_TRUE);
      glGetVertexArrayIndexediv(mesh.vao.id, a, GL_VERTEX_ATTRIB_ARRAY_SIZE, &v);
      EXPECT_EQ(v, sizes[a]);
      glGetVertexArrayIndexediv(mesh.vao.id, a, GL_VERTEX_ATTRIB_RELATIVE_OFFSET, &v);
      EXPECT_EQ(v, offsets[a]);
      glGetVertexArrayIndexediv(mesh.vao.id, a, GL_VERTEX_ATTRIB_BINDING, &v);
      EXPECT_EQ(v, 0);
      glGetVertexArrayIndexediv(mesh.vao.id, a, GL_VERTEX_ATTRIB_ARRAY_NORMALIZED, &v);
      EXPECT_EQ(v, GL_FALSE);
    }
  }
  // GL keeps an error flag until it is read, so this one check covers the calls made in the loop.
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
  EXPECT_EQ(log.text(), "");
}

TEST(MeshUpload, SphereDataUploadsAndReleasesEverything) {
  ZELVO_REQUIRE_GL();
  const SphereMeshData data = make_uv_sphere(6, 8);
  // The names are copied out because both Mesh objects are gone by the time they are checked.
  GLuint names[3] = {};
  {
    Mesh mesh(data.vertices.data(), data.vertices.size(), data.indices.data(), data.indices.size());
    EXPECT_EQ(mesh.index_count, 288);
    names[0] = mesh.vao.id;
    names[1] = mesh.vbo.id;
    names[2] = mesh.ebo.id;
    Mesh moved = std::move(mesh);
    // The moved-from mesh must hold zero, or its destructor would delete names that now belong to
    // the other one.
    EXPECT_EQ(mesh.vao.id, 0u);
    EXPECT_EQ(moved.vbo.id, names[1]);
  }
  EXPECT_FALSE(glIsVertexArray(names[0]));
  EXPECT_FALSE(glIsBuffer(names[1]));
  EXPECT_FALSE(glIsBuffer(names[2]));
}

TEST(MeshUpload, ByteSizesBeyondGlRangeAreRefused) {
  ZELVO_REQUIRE_GL();
  test::LogCapture log;
  const std::size_t huge = std::numeric_limits<std::size_t>::max() / 16;
  struct Case {
    std::size_t vertices, indices;
    const char* message;
  };
  // Each count times its element size exceeds even size_t, so a check made after multiplying would
  // see a wrapped number. The second case has no vertices, which gets it past the vertex buffer's
  // check to the index buffer's.
  for (const Case& c : {Case{huge, 0, "GLsizeiptr overflow in Mesh vbo"},
                        Case{0, std::numeric_limits<std::size_t>::max() / 2, "GLsizeiptr overflow in Mesh ebo"}}) {
    try {
      Mesh mesh(nullptr, c.vertices, nullptr, c.indices);
      ADD_FAILURE() << "expected a throw";
    } catch (const std::runtime_error& e) {
      EXPECT_STREQ(e.what(), c.message);
    }
  }
  EXPECT_EQ(log.text(), "");  // what was created on the way is deleted, not leaked
}

}  // namespace
}  // namespace zelvo
