/*
 * Creates the GL context for a window and rejects one that misses the requirements. make_glctx
 * drives it: create, make current, load the GL functions, log diagnostics, verify, then optionally
 * hook up debug output and set the swap interval. Attribute requests go through set_gl_attr
 * beforehand and stay in a process-wide list, which the diagnostics compare with what the driver
 * granted. The formatting and checking helpers work on plain values and need no context.
 */
#include "app/glctx.h"

#include <stdexcept>
#include <string>

#include <SDL3/SDL.h>
#include <spdlog/spdlog.h>

#include "app/env.h"
#include "render/gl.h"

namespace zelvo::detail {

CurrentContextFn g_current_ctx_fn = nullptr;

namespace {

// fmt refuses null C strings; drivers may hand them out.
const char* or_null(const char* s) { return s != nullptr ? s : "(null)"; }
const char* or_null(const GLubyte* s) { return or_null(reinterpret_cast<const char*>(s)); }

// The length is ignored because GL ends the message with a null. Unless synchronous output is on,
// the driver may call this from another thread.
void GLAD_API_PTR gl_debug_callback(GLenum source, GLenum type, GLuint id, GLenum severity,
                                GLsizei /*length*/, const GLchar* message,
                                const void* /*user*/) {
  spdlog::log(gl_debug_log_level(severity), "{}",
              format_gl_debug_message(source, type, id, message));
}

// Reads the framebuffer bound for drawing, which must be the default one for names such as
// GL_BACK_LEFT to be valid. The type is asked first, and sizes are queried only when the
// attachment exists.
void log_attachment(const char* label, GLenum attachment, bool colour) {
  GLint type = 0;
  glGetFramebufferAttachmentParameteriv(GL_DRAW_FRAMEBUFFER, attachment,
                                        GL_FRAMEBUFFER_ATTACHMENT_OBJECT_TYPE, &type);
  if (type == 0) {
    spdlog::info("GL fb attachment {}: absent", label);
    return;
  }
  if (colour) {
    GLint r = 0, g = 0, b = 0, a = 0, component = 0, encoding = 0;
    glGetFramebufferAttachmentParameteriv(GL_DRAW_FRAMEBUFFER, attachment,
                                          GL_FRAMEBUFFER_ATTACHMENT_RED_SIZE, &r);
    glGetFramebufferAttachmentParameteriv(GL_DRAW_FRAMEBUFFER, attachment,
                                          GL_FRAMEBUFFER_ATTACHMENT_GREEN_SIZE, &g);
    glGetFramebufferAttachmentParameteriv(GL_DRAW_FRAMEBUFFER, attachment,
                                          GL_FRAMEBUFFER_ATTACHMENT_BLUE_SIZE, &b);
    glGetFramebufferAttachmentParameteriv(GL_DRAW_FRAMEBUFFER, attachment,
                                          GL_FRAMEBUFFER_ATTACHMENT_ALPHA_SIZE, &a);
    glGetFramebufferAttachmentParameteriv(GL_DRAW_FRAMEBUFFER, attachment,
                                          GL_FRAMEBUFFER_ATTACHMENT_COMPONENT_TYPE, &component);
    glGetFramebufferAttachmentParameteriv(GL_DRAW_FRAMEBUFFER, attachment,
                                          GL_FRAMEBUFFER_ATTACHMENT_COLOR_ENCODING, &encoding);
    spdlog::info("GL fb attachment {}: type={} rgba={}/{}/{}/{} component={} encoding={}", label,
                 attachment_type_name(type), r, g, b, a, component_type_name(component),
                 color_encoding_name(encoding));
  } else {
    GLint depth = 0, stencil = 0;
    glGetFramebufferAttachmentParameteriv(GL_DRAW_FRAMEBUFFER, attachment,
                                          GL_FRAMEBUFFER_ATTACHMENT_DEPTH_SIZE, &depth);
    glGetFramebufferAttachmentParameteriv(GL_DRAW_FRAMEBUFFER, attachment,
                                          GL_FRAMEBUFFER_ATTACHMENT_STENCIL_SIZE, &stencil);
    spdlog::info("GL fb attachment {}: type={} depth={}bits stencil={}bits", label,
                 attachment_type_name(type), depth, stencil);
  }
}

}  // namespace

// The local static is built on first use, so requests can be recorded even during static
// initialisation. The list has no lock of its own.
std::vector<RequestedGlAttr>& requested_gl_attrs() {
  static std::vector<RequestedGlAttr> attrs;
  return attrs;
}

// Call it before the window is created, since SDL applies these attributes from that point on. A
// refused request throws before it is recorded. Only the name pointer is kept, so its text must
// outlive the list.
void set_gl_attr(SDL_GLAttr attribute, int value, const char* name) {
  if (!SDL_GL_SetAttribute(attribute, value)) {
    throw std::runtime_error(std::string("SDL_GL_SetAttribute(") + name +
                             ") failed: " + SDL_GetError());
  }
  requested_gl_attrs().push_back({attribute, name, value});
}

SDL_GLContext sdl_current_gl_context() noexcept { return SDL_GL_GetCurrentContext(); }

void throw_create_failed(const char* kind) {
  throw std::runtime_error(std::string("glCreate failed for ") + kind);
}

GlContextHandle make_glctx(SDL_Window* window) {
  SDL_GLContext raw = SDL_GL_CreateContext(window);
  if (raw == nullptr) {
    throw std::runtime_error(std::string("SDL_GL_CreateContext failed: ") + SDL_GetError());
  }
  if (!SDL_GL_MakeCurrent(window, raw)) {
    // Copied before the destroy call, which could replace SDL's error text.
    const std::string error = SDL_GetError();
    SDL_GL_DestroyContext(raw);
    throw std::runtime_error("SDL_GL_MakeCurrent failed: " + error);
  }
  // From here on the handle destroys the context if anything below throws.
  GlContextHandle context(raw);
  g_current_ctx_fn = &sdl_current_gl_context;

  // Needs the context current, as the function addresses are looked up for it; no GL call may come
  // earlier.
  const int version = gladLoadGL(reinterpret_cast<GLADloadfunc>(&SDL_GL_GetProcAddress));
  if (version == 0) {
    throw std::runtime_error("gladLoadGL failed");
  }
  // The loader packs the version as major * 10000 + minor, so 40005 prints as 4.5.
  spdlog::info("GL {}.{} loaded ({})", version / 10000, version % 10000,
               or_null(glGetString(GL_RENDERER)));
  // Logged before the check, so a context that gets rejected still leaves its details in the log.
  dump_gl_diagnostics(window);
  verify_gl_context();
  if (env_switch("ZELVO_GL_DEBUG")) {
    install_gl_debug_callback();
  }
  // Vsync is on unless the switch is set; ZELVO_VSYNC_OFF=0 counts as not set and keeps interval
  // 1. A refused interval only warns, because rendering works without it.
  const int interval = env_switch("ZELVO_VSYNC_OFF") ? 0 : 1;
  if (!SDL_GL_SetSwapInterval(interval)) {
    spdlog::warn("SDL_GL_SetSwapInterval({}) failed: {}", interval, SDL_GetError());
  }
  return context;
}

void dump_gl_diagnostics(SDL_Window* window) {
  spdlog::info("--- diagnostics ---");
  // SDL packs its version in decimal groups of three: 3002010 splits into 3, 2 and 10.
  const int v = SDL_GetVersion();
  spdlog::info("SDL: platform='{}' driver='{}' runtime={}.{}.{} compiled={}.{}.{}",
               or_null(SDL_GetPlatform()), or_null(SDL_GetCurrentVideoDriver()),
               v / 1000000, (v / 1000) % 1000, v % 1000, SDL_MAJOR_VERSION, SDL_MINOR_VERSION,
               SDL_MICRO_VERSION);
  int pw = 0;
  int ph = 0;
  SDL_GetWindowSizeInPixels(window, &pw, &ph);
  spdlog::info("SDL window: size_in_pixels={}x{}", pw, ph);
  spdlog::info("GL strings: vendor='{}' renderer='{}' version='{}' glsl='{}'",
               or_null(glGetString(GL_VENDOR)), or_null(glGetString(GL_RENDERER)),
               or_null(glGetString(GL_VERSION)), or_null(glGetString(GL_SHADING_LANGUAGE_VERSION)));
  GLint num_extensions = 0;
  glGetIntegerv(GL_NUM_EXTENSIONS, &num_extensions);
  spdlog::info("GL extensions: num={} ARB_framebuffer_sRGB={} EXT_framebuffer_sRGB={} KHR_debug={}",
               num_extensions, GLAD_GL_ARB_framebuffer_sRGB ? 1 : 0,
               GLAD_GL_EXT_framebuffer_sRGB ? 1 : 0, GLAD_GL_KHR_debug ? 1 : 0);
  // A mismatch is reported, not rejected, and getting more than was asked counts too: a depth of
  // 24 for a requested 16 gives a warning.
  for (const RequestedGlAttr& attr : requested_gl_attrs()) {
    int granted = -1;
    if (SDL_GL_GetAttribute(attr.attribute, &granted)) {
      const bool mismatch = granted != attr.value;
      spdlog::log(mismatch ? spdlog::level::warn : spdlog::level::info,
                  "SDL_GL_{}: requested={} granted={}{}", attr.name, attr.value, granted,
                  mismatch ? " [MISMATCH]" : "");
    } else {
      spdlog::warn("SDL_GL_{}: requested={} SDL_GL_GetAttribute failed: {}", attr.name,
                   attr.value, SDL_GetError());
    }
  }
  GLint sample_buffers = 0;
  GLint samples = 0;
  glGetIntegerv(GL_SAMPLE_BUFFERS, &sample_buffers);
  glGetIntegerv(GL_SAMPLES, &samples);
  spdlog::info("GL MSAA: sample_buffers={} samples={}", sample_buffers, samples);
  log_attachment("FRONT_LEFT", GL_FRONT_LEFT, true);
  log_attachment("BACK_LEFT", GL_BACK_LEFT, true);
  log_attachment("DEPTH", GL_DEPTH, false);
  log_attachment("STENCIL", GL_STENCIL, false);
  spdlog::info("--- end diagnostics ---");
}

// The lowest bit of profile_mask selects core over compat, and the bit of value 2 in context_flags
// adds the debug word: version 4.5 with mask 1, flags 2 and 24 depth bits reads "4.5 core debug
// depth=24bits".
std::string gl_context_summary(const GlContextFacts& f) {
  return fmt::format("GL context: {}.{} {}{} depth={}bits color={}", f.major, f.minor,
                     (f.profile_mask & 1) != 0 ? "core" : "compat",
                     (f.context_flags & 2) != 0 ? " debug" : "", f.depth_bits,
                     color_encoding_name(f.color_encoding));
}

void check_gl_requirements(const GlContextFacts& f) {
  // The minor version counts only for major 4: 4.4 fails, while 4.5 and 5.0 pass.
  if (f.major < 4 || (f.major == 4 && f.minor < 5)) {
    throw std::runtime_error("GL 4.5 required but got " + std::to_string(f.major) + "." +
                             std::to_string(f.minor));
  }
  if ((f.profile_mask & 1) == 0) {
    throw std::runtime_error("GL core profile required");
  }
  // Catches a failed depth query as well, since the field then keeps its initial 0.
  if (f.depth_bits < 16) {
    throw std::runtime_error("default framebuffer depth buffer missing (got " +
                             std::to_string(f.depth_bits) + " bits)");
  }
  if (!f.has_s3tc) {
    throw std::runtime_error("GL_EXT_texture_compression_s3tc required for BC1 cubemap uploads");
  }
}

// Gathers the facts from the current context and leaves the verdict to check_gl_requirements,
// whose exception passes through to the caller. The colour encoding is reported but not checked.
void verify_gl_context() {
  GlContextFacts f;
  glGetIntegerv(GL_MAJOR_VERSION, &f.major);
  glGetIntegerv(GL_MINOR_VERSION, &f.minor);
  glGetIntegerv(GL_CONTEXT_FLAGS, &f.context_flags);
  glGetIntegerv(GL_CONTEXT_PROFILE_MASK, &f.profile_mask);
  glGetFramebufferAttachmentParameteriv(GL_DRAW_FRAMEBUFFER, GL_DEPTH,
                                        GL_FRAMEBUFFER_ATTACHMENT_DEPTH_SIZE, &f.depth_bits);
  glGetFramebufferAttachmentParameteriv(GL_DRAW_FRAMEBUFFER, GL_BACK_LEFT,
                                        GL_FRAMEBUFFER_ATTACHMENT_COLOR_ENCODING,
                                        &f.color_encoding);
  f.has_s3tc = GLAD_GL_EXT_texture_compression_s3tc != 0;
  spdlog::info("{}", gl_context_summary(f));
  check_gl_requirements(f);
  if ((f.context_flags & 2) == 0) {
    spdlog::info("GL debug context disabled; set ZELVO_GL_DEBUG=1 for debug output");
  }
}

void install_gl_debug_callback() {
  if (!GLAD_GL_KHR_debug) {
    spdlog::warn("KHR_debug not available, GL errors will be silent");
    return;
  }
  glEnable(GL_DEBUG_OUTPUT);
  // Synchronous output runs the callback inside the GL call that caused the message, on the same
  // thread, so a debugger's call stack shows the culprit, at some cost in speed.
  if (env_switch("ZELVO_GL_DEBUG_SYNC")) {
    glEnable(GL_DEBUG_OUTPUT_SYNCHRONOUS);
  }
  glDebugMessageCallback(&gl_debug_callback, nullptr);
  // The order matters: this enables every message, and the next call then takes notifications out
  // again unless verbose output is on. A count of 0 with no ids addresses all messages that match
  // the filters.
  glDebugMessageControl(GL_DONT_CARE, GL_DONT_CARE, GL_DONT_CARE, 0, nullptr, GL_TRUE);
  glDebugMessageControl(GL_DONT_CARE, GL_DONT_CARE, GL_DEBUG_SEVERITY_NOTIFICATION, 0, nullptr,
                        env_switch("ZELVO_GL_DEBUG_VERBOSE") ? GL_TRUE : GL_FALSE);
}

// Returns string literals, so callers may keep the pointer; a value it does not know gives
// "unknown" instead of a failure. The two name functions below work the same way.
const char* attachment_type_name(int type) {
  switch (type) {
    case 0: return "none";
    case GL_FRAMEBUFFER_DEFAULT: return "default_fb";
    case GL_TEXTURE: return "texture";
    case GL_RENDERBUFFER: return "renderbuffer";
    default: return "unknown";
  }
}

const char* component_type_name(int type) {
  switch (type) {
    case GL_FLOAT: return "float";
    case GL_INT: return "int";
    case GL_UNSIGNED_INT: return "unsigned_int";
    case GL_SIGNED_NORMALIZED: return "snorm";
    case GL_UNSIGNED_NORMALIZED: return "unorm";
    case 0: return "none";
    default: return "unknown";
  }
}

const char* color_encoding_name(int encoding) {
  switch (encoding) {
    case GL_LINEAR: return "linear";
    case GL_SRGB: return "sRGB";
    default: return "unknown";
  }
}

// Source, type and id print as decimal GL numbers: an API error with id 1282 starts with
// GL[33350/33356/1282].
std::string format_gl_debug_message(unsigned source, unsigned type, unsigned id,
                                    const char* message) {
  return fmt::format("GL[{}/{}/{}]: {}", source, type, id, or_null(message));
}

// Notifications fall to debug level, so a logger set to info hides them even with
// ZELVO_GL_DEBUG_VERBOSE on.
spdlog::level::level_enum gl_debug_log_level(unsigned severity) {
  switch (severity) {
    case GL_DEBUG_SEVERITY_HIGH: return spdlog::level::err;
    case GL_DEBUG_SEVERITY_MEDIUM: return spdlog::level::warn;
    case GL_DEBUG_SEVERITY_LOW: return spdlog::level::info;
    default: return spdlog::level::debug;
  }
}

}  // namespace zelvo::detail
