/*
 * Ties each GL name to the context that created it, and keeps redundant render-state calls from
 * reaching the driver. A constructor creates a name and adopt_created_name stores it with the
 * current context; reset passes that pair to release_gl_name with the matching delete function.
 * GlStateCache::apply compares the requested state with the last one applied on this thread and
 * issues only the differences. The remaining helpers describe float vertex attributes and narrow
 * counts to GLsizei.
 */
#include "render/gl_objects.h"

#include <stdexcept>
#include <string>

#include <fmt/format.h>
#include <spdlog/spdlog.h>

#include "app/glctx.h"

namespace zelvo {

namespace detail {

void* current_gl_context() noexcept {
  // A name created before the hook is installed is recorded with a null context, and
  // release_gl_name will then leak it.
  return g_current_ctx_fn != nullptr ? g_current_ctx_fn() : nullptr;
}

void release_gl_name(GLuint& id, void*& ctx, const char* word, void (*destroy)(GLuint)) noexcept {
  // A zero id marks a moved-from or already reset owner, so a repeated reset makes no GL call and
  // logs nothing.
  if (id != 0) {
    void* const current = current_gl_context();
    // Two null contexts would compare equal, so the null test is what stops a delete call with no
    // context current.
    if (current != nullptr && current == ctx) {
      destroy(id);
    } else {
      spdlog::error(
          "{} {} destroyed without its creating GL context current (created in {}, current {}); "
          "leaking GL name",
          word, id, fmt::ptr(ctx), fmt::ptr(current));
    }
  }
  // Cleared on the leak path too, so the destructor that follows an explicit reset does not log
  // the same name again.
  id = 0;
  ctx = nullptr;
}

}  // namespace detail

namespace {

// Fills a fresh owner's pair: a zero name is a creation failure.
void adopt_created_name(GLuint id, GLuint& out_id, void*& out_ctx, const char* word) {
  if (id == 0) {
    detail::throw_create_failed(word);
  }
  out_id = id;
  out_ctx = detail::current_gl_context();
}

// The plural glDelete calls take a count and an array, while release_gl_name expects a function of
// one name; these adapters give all owners the same shape.
void delete_buffer(GLuint id) { glDeleteBuffers(1, &id); }
void delete_vertex_array(GLuint id) { glDeleteVertexArrays(1, &id); }
void delete_framebuffer(GLuint id) { glDeleteFramebuffers(1, &id); }
void delete_renderbuffer(GLuint id) { glDeleteRenderbuffers(1, &id); }
void delete_sampler(GLuint id) { glDeleteSamplers(1, &id); }
void delete_query(GLuint id) { glDeleteQueries(1, &id); }
void delete_texture(GLuint id) { glDeleteTextures(1, &id); }
void delete_shader(GLuint id) { glDeleteShader(id); }
void delete_program(GLuint id) { glDeleteProgram(id); }

}  // namespace

GlBuffer::GlBuffer() {
  GLuint name = 0;
  // Unlike glGenBuffers, glCreateBuffers makes the buffer object itself, so direct-state-access
  // calls can use the name without binding it first.
  glCreateBuffers(1, &name);
  adopt_created_name(name, id, ctx, "GlBuffer");
}
void GlBuffer::reset() noexcept { detail::release_gl_name(id, ctx, "GlBuffer", &delete_buffer); }

GlVertexArray::GlVertexArray() {
  GLuint name = 0;
  glCreateVertexArrays(1, &name);
  adopt_created_name(name, id, ctx, "GlVertexArray");
}
void GlVertexArray::reset() noexcept {
  detail::release_gl_name(id, ctx, "GlVertexArray", &delete_vertex_array);
}

GlFramebuffer::GlFramebuffer() {
  GLuint name = 0;
  glCreateFramebuffers(1, &name);
  adopt_created_name(name, id, ctx, "GlFramebuffer");
}
void GlFramebuffer::reset() noexcept {
  detail::release_gl_name(id, ctx, "GlFramebuffer", &delete_framebuffer);
}

GlRenderbuffer::GlRenderbuffer() {
  GLuint name = 0;
  glCreateRenderbuffers(1, &name);
  adopt_created_name(name, id, ctx, "GlRenderbuffer");
}
void GlRenderbuffer::reset() noexcept {
  detail::release_gl_name(id, ctx, "GlRenderbuffer", &delete_renderbuffer);
}

GlSampler::GlSampler() {
  GLuint name = 0;
  glCreateSamplers(1, &name);
  adopt_created_name(name, id, ctx, "GlSampler");
}
void GlSampler::reset() noexcept { detail::release_gl_name(id, ctx, "GlSampler", &delete_sampler); }

GlQuery::GlQuery(GLenum target) {
  GLuint name = 0;
  glCreateQueries(target, 1, &name);
  adopt_created_name(name, id, ctx, "GlQuery");
}
void GlQuery::reset() noexcept { detail::release_gl_name(id, ctx, "GlQuery", &delete_query); }

// The target fixes the texture's type for its whole life; a different type needs a new GlTexture.
GlTexture::GlTexture(GLenum target) {
  GLuint name = 0;
  glCreateTextures(target, 1, &name);
  adopt_created_name(name, id, ctx, "GlTexture");
}
void GlTexture::reset() noexcept { detail::release_gl_name(id, ctx, "GlTexture", &delete_texture); }

GlShader::GlShader(GLenum type) {
  // glCreateShader returns 0 for an invalid type, which adopt_created_name turns into a creation
  // failure.
  adopt_created_name(glCreateShader(type), id, ctx, "GlShader");
}
void GlShader::reset() noexcept { detail::release_gl_name(id, ctx, "GlShader", &delete_shader); }

GlProgram::GlProgram() { adopt_created_name(glCreateProgram(), id, ctx, "GlProgram"); }
void GlProgram::reset() noexcept { detail::release_gl_name(id, ctx, "GlProgram", &delete_program); }

// ---- render state -----------------------------------------------------------

namespace {

void issue_blend_func(std::int32_t code) {
  switch (code) {
    case 1: glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA); break;
    case 2: glBlendFunc(GL_ONE, GL_ONE); break;
    case 3: glBlendFunc(GL_SRC_ALPHA, GL_ONE); break;
    default: break;  // unknown codes enable blending with whatever function is set
  }
}

// Code 0 does not get here, because apply disables culling for it instead.
void issue_front_face(std::int32_t code) { glFrontFace(code == 1 ? GL_CCW : GL_CW); }

}  // namespace

// While the cache is invalid, last says nothing reliable about GL, so every group is issued in
// full.
void GlStateCache::apply(const PassState& state) {
  const bool all = !valid;

  if (all || state.depth_test != last.depth_test) {
    if (state.depth_test) {
      glEnable(GL_DEPTH_TEST);
    } else {
      glDisable(GL_DEPTH_TEST);
    }
  }

  if (all || state.depth_write != last.depth_write) {
    glDepthMask(state.depth_write ? GL_TRUE : GL_FALSE);
  }

  if (all) {
    if (state.blend == 0) {
      glDisable(GL_BLEND);
    } else {
      glEnable(GL_BLEND);
      issue_blend_func(state.blend);
    }
  } else if (state.blend != last.blend) {
    if (state.blend == 0) {
      glDisable(GL_BLEND);
    } else {
      // Blending is already enabled when last.blend is non-zero, so going from 1 to 3 costs only
      // the glBlendFunc call.
      if (last.blend == 0) glEnable(GL_BLEND);
      issue_blend_func(state.blend);
    }
  }

  if (all) {
    if (state.cull == 0) {
      glDisable(GL_CULL_FACE);
    } else {
      glEnable(GL_CULL_FACE);
      glCullFace(GL_BACK);
      issue_front_face(state.cull);
    }
  } else if (state.cull != last.cull) {
    if (state.cull == 0) {
      glDisable(GL_CULL_FACE);
    } else if (last.cull == 0) {
      glEnable(GL_CULL_FACE);
      glCullFace(GL_BACK);
      issue_front_face(state.cull);
    } else {
      // Back faces are culled in every enabled mode, so switching between 1 and 2 only has to flip
      // the winding.
      issue_front_face(state.cull);
    }
  }

  last = state;
  valid = true;
}

GlStateCache& gl_state_cache() {
  // The cache starts invalid, so a thread's first apply sets everything. It belongs to the thread
  // and not to a context, so making another context current calls for invalidate.
  thread_local GlStateCache cache;
  return cache;
}

// ---- vertex input -----------------------------------------------------------

void bind_vao_buffer(GLuint vao, GLuint binding, GLuint buffer, GLsizei stride, GLuint divisor,
                     std::initializer_list<VaoAttrib> attribs) {
  glVertexArrayVertexBuffer(vao, binding, buffer, 0, stride);
  if (divisor != 0) {
    glVertexArrayBindingDivisor(vao, binding, divisor);
  }
  for (const VaoAttrib& a : attribs) {
    glEnableVertexArrayAttrib(vao, a.location);
    // The offset counts from the start of a record: with stride 32 and offset 12, record 2 is read
    // at byte 2 * 32 + 12 = 76.
    glVertexArrayAttribFormat(vao, a.location, a.components, GL_FLOAT, GL_FALSE, a.offset);
    glVertexArrayAttribBinding(vao, a.location, binding);
  }
}

GLsizei gl_to_sizei(std::uint64_t count, const char* what) {
  // The limit is the largest signed 32-bit value: 2147483647 passes, while 2147483648 throws
  // instead of turning negative in the cast.
  if (count > 2147483647ULL) {
    throw std::runtime_error(std::string("GLsizei overflow in ") + (what != nullptr ? what : ""));
  }
  return static_cast<GLsizei>(count);
}

}  // namespace zelvo
