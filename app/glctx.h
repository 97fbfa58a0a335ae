#pragma once
// Turns the window into a working OpenGL 4.5 core context and logs exactly
// what the driver granted.

#include <string>
#include <utility>
#include <vector>

#include <spdlog/common.h>

#include <SDL3/SDL_video.h>

namespace zelvo::detail {

struct RequestedGlAttr {
  SDL_GLAttr attribute;
  const char* name;  // static string literal, e.g. "DEPTH_SIZE"
  int value;
};

// Every attribute request that SDL accepted, in request order.
std::vector<RequestedGlAttr>& requested_gl_attrs();

// Requests an attribute and remembers it; throws when SDL refuses.
void set_gl_attr(SDL_GLAttr attribute, int value, const char* name);

// Owns one SDL GL context; destroying it destroys the context.
class GlContextHandle {
 public:
  GlContextHandle() = default;
  explicit GlContextHandle(SDL_GLContext context) noexcept : context_(context) {}
  GlContextHandle(GlContextHandle&& other) noexcept
      : context_(std::exchange(other.context_, nullptr)) {}
  GlContextHandle& operator=(GlContextHandle&& other) noexcept {
    if (this != &other) {
      reset();
      context_ = std::exchange(other.context_, nullptr);
    }
    return *this;
  }
  GlContextHandle(const GlContextHandle&) = delete;
  GlContextHandle& operator=(const GlContextHandle&) = delete;
  ~GlContextHandle() { reset(); }

  void reset() noexcept {
    if (context_ != nullptr) {
      SDL_GL_DestroyContext(context_);
      context_ = nullptr;
    }
  }
  SDL_GLContext get() const noexcept { return context_; }
  explicit operator bool() const noexcept { return context_ != nullptr; }

 private:
  SDL_GLContext context_ = nullptr;
};

GlContextHandle make_glctx(SDL_Window* window);
void dump_gl_diagnostics(SDL_Window* window);
void verify_gl_context();
void install_gl_debug_callback();
SDL_GLContext sdl_current_gl_context() noexcept;

// Which context is current; null until make_glctx publishes it.
using CurrentContextFn = SDL_GLContext (*)();
extern CurrentContextFn g_current_ctx_fn;

[[noreturn]] void throw_create_failed(const char* kind);

// ---- pieces factored out for tests ------------------------------------------

// What verify_gl_context reads from the driver.
struct GlContextFacts {
  int major = 0;
  int minor = 0;
  int context_flags = 0;
  int profile_mask = 0;
  int depth_bits = 0;
  int color_encoding = 0;
  bool has_s3tc = false;
};

// "GL context: 4.5 core depth=24bits color=linear"
std::string gl_context_summary(const GlContextFacts& facts);
// Throws std::runtime_error with the first unmet requirement.
void check_gl_requirements(const GlContextFacts& facts);

const char* attachment_type_name(int type);
const char* component_type_name(int type);
const char* color_encoding_name(int encoding);

// "GL[source/type/id]: message"
std::string format_gl_debug_message(unsigned source, unsigned type, unsigned id,
                                    const char* message);
// spdlog level for a GL debug severity.
spdlog::level::level_enum gl_debug_log_level(unsigned severity);

}  // namespace zelvo::detail
