/*
 * Ties one mesh and one per-instance buffer to a pool's vertex array, then draws that pool; set-up
 * must come first, because the draw takes its index count from the pool.
 */
#include "render/passes/instanced_mesh.h"

namespace zelvo {

void set_up_instanced_mesh(InstancedMesh& pool, const Mesh& mesh, GLsizei stride,
                           std::initializer_list<VaoAttrib> instance_attribs) {
  glVertexArrayElementBuffer(pool.vao.id, mesh.ebo.id);
  bind_vao_buffer(pool.vao.id, 0, mesh.vbo.id, static_cast<GLsizei>(sizeof(Vertex)), 0,
                  {{0, 3, 0}, {1, 3, 12}, {2, 2, 24}});
  // The mesh already uses locations 0 to 2, so `instance_attribs` has to start at 3.
  bind_vao_buffer(pool.vao.id, 1, pool.instance_buffer.id, stride, 1, instance_attribs);
  pool.index_count = mesh.index_count;
}

void draw_instanced_mesh(const InstancedMesh& pool, std::size_t count, const char* what) {
  glBindVertexArray(pool.vao.id);
  glDrawElementsInstanced(GL_TRIANGLES, pool.index_count, GL_UNSIGNED_INT, nullptr, gl_to_sizei(count, what));
}

}  // namespace zelvo
