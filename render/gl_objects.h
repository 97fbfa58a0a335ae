#pragma once
// Move-only owners of GL names, the per-thread render-state cache and small
// vertex-input helpers shared by every renderer component.
//
// An owner remembers the context that was current when it created its name
// and deletes the name only while that same context is current; anything else
// would delete a name of a different (or no) context, so it logs and leaks.

#include <cstdint>
#include <initializer_list>

#include "render/gl.h"

namespace zelvo {

namespace detail {

// Releases `id` by the owners' shared rule and leaves the pair empty. `word`
// names the owner type in the leak message; `destroy` issues the delete call.
void release_gl_name(GLuint& id, void*& ctx, const char* word, void (*destroy)(GLuint)) noexcept;

// The context hook's answer, or null while the hook is not installed.
void* current_gl_context() noexcept;

}  // namespace detail

#define ZELVO_GL_OWNER_COMMON(Type)                                            \
 public:                                                                       \
  GLuint id = 0;                                                               \
  void* ctx = nullptr;                                                         \
                                                                               \
  Type(Type&& other) noexcept : id(other.id), ctx(other.ctx) {                 \
    other.id = 0;                                                              \
    other.ctx = nullptr;                                                       \
  }                                                                            \
  Type& operator=(Type&& other) noexcept {                                     \
    if (this != &other) {                                                      \
      reset();                                                                 \
      id = other.id;                                                           \
      ctx = other.ctx;                                                         \
      other.id = 0;                                                            \
      other.ctx = nullptr;                                                     \
    }                                                                          \
    return *this;                                                              \
  }                                                                            \
  Type(const Type&) = delete;                                                  \
  Type& operator=(const Type&) = delete;                                       \
  ~Type() { reset(); }                                                         \
  void reset() noexcept;

class GlBuffer {
  ZELVO_GL_OWNER_COMMON(GlBuffer)
  GlBuffer();
};

class GlVertexArray {
  ZELVO_GL_OWNER_COMMON(GlVertexArray)
  GlVertexArray();
};

class GlFramebuffer {
  ZELVO_GL_OWNER_COMMON(GlFramebuffer)
  GlFramebuffer();
};

class GlRenderbuffer {
  ZELVO_GL_OWNER_COMMON(GlRenderbuffer)
  GlRenderbuffer();
};

class GlSampler {
  ZELVO_GL_OWNER_COMMON(GlSampler)
  GlSampler();
};

// Timer queries of the profiler use GL_TIME_ELAPSED.
class GlQuery {
  ZELVO_GL_OWNER_COMMON(GlQuery)
  explicit GlQuery(GLenum target);
};

class GlTexture {
  ZELVO_GL_OWNER_COMMON(GlTexture)
  explicit GlTexture(GLenum target);
};

class GlShader {
  ZELVO_GL_OWNER_COMMON(GlShader)
  explicit GlShader(GLenum type);
};

class GlProgram {
  ZELVO_GL_OWNER_COMMON(GlProgram)
  GlProgram();
};

#undef ZELVO_GL_OWNER_COMMON

// ---- render state -----------------------------------------------------------

// Depth, blend and cull state of one draw.
// blend: 0 off, 1 alpha (SRC_ALPHA, ONE_MINUS_SRC_ALPHA), 2 additive (ONE, ONE),
//        3 alpha-additive (SRC_ALPHA, ONE).
// cull:  0 off, 1 back faces with CCW front faces, any other value back faces
//        with CW front faces.
struct PassState {
  bool depth_test = true;
  bool depth_write = true;
  std::int32_t blend = 0;
  std::int32_t cull = 0;
};

// Remembers the state it applied last so that unchanged state costs no GL
// call. It knows nothing about state set behind its back: whoever changes
// depth, blend or cull directly must invalidate it.
struct GlStateCache {
  PassState last{};
  bool valid = false;

  void apply(const PassState& state);
  void invalidate() noexcept { valid = false; }
};

// The calling thread's cache.
GlStateCache& gl_state_cache();

// Turns the stencil test off and the write mask back on however a stencil
// draw ends, so the passes after it see the default stencil state.
struct StencilRestore {
  StencilRestore(const StencilRestore&) = delete;
  StencilRestore& operator=(const StencilRestore&) = delete;
  StencilRestore() = default;
  ~StencilRestore() {
    glDisable(GL_STENCIL_TEST);
    glStencilMask(0xFF);
  }
};

// ---- vertex input -----------------------------------------------------------

// One non-normalised float attribute read from a buffer binding.
struct VaoAttrib {
  std::uint32_t location = 0;
  std::int32_t components = 0;  // 1-4
  std::uint32_t offset = 0;     // bytes inside one record
};

// Attaches `buffer` at offset 0 to `binding` of `vao` and declares the
// attributes on it. A divisor of 0 leaves the binding's divisor alone.
void bind_vao_buffer(GLuint vao, GLuint binding, GLuint buffer, GLsizei stride, GLuint divisor,
                     std::initializer_list<VaoAttrib> attribs);

// `count` as GLsizei; throws "GLsizei overflow in <what>" when it does not fit.
GLsizei gl_to_sizei(std::uint64_t count, const char* what);

}  // namespace zelvo
