/*
 * Builds the application from its members and start-up environment settings, then connects it to
 * the templated game flow in app_flow. The SDL guard, attribute requests and window wrapper turn
 * failing start-up calls into exceptions or release what they acquired. The member functions hold
 * no flow logic: each wraps the App in an SdlPlatform and passes both on, so decisions come back
 * here only as SDL, clock, capture or save calls.
 */
#include "app/app.h"

#include <optional>
#include <stdexcept>
#include <string>

#include <SDL3/SDL.h>
#include <spdlog/spdlog.h>

#include "app/best_io.h"
#include "app/env.h"

namespace zelvo {
namespace {

static_assert(app_flow::kCaptureFrames == static_cast<int>(FrameRing::kSlots),
              "the F12 log line names the ring's size");

// Framebuffer pixels per window unit: a 1280-unit window backed by 2560 pixels gives 2. SDL
// reports 0 on failure, which would scale the UI to nothing, hence the fallback to 1.
float ui_scale_of(SDL_Window* window) {
  const float density = SDL_GetWindowPixelDensity(window);
  return density > 0.0f ? density : 1.0f;
}

// What the frame asks of SDL, the clock and the GPU, for the real window.
struct SdlPlatform {
  // Borrowed, and the only state here, so a platform can be built on the stack for each call.
  App& app;

  app_flow::Clock::time_point now() { return app_flow::Clock::now(); }
  bool poll_event(SDL_Event& event) { return SDL_PollEvent(&event); }
  void show_cursor() { SDL_ShowCursor(); }
  void hide_cursor() { SDL_HideCursor(); }
  void set_window_title(const char* title) { SDL_SetWindowTitle(app.window.get(), title); }
  CookedInput cook(PlayerInputCooker& cooker, const InputMap& map, bool force_forward,
                   bool force_boost, glm::vec3 default_aim, float render_aspect) {
    return cooker.cook(app.window.get(), map, force_forward, force_boost, default_aim,
                       render_aspect);
  }
  void save_best(std::uint64_t score) { best_io::save_best(score); }
  void window_pixel_size(int& width, int& height) {
    // Zeros on failure make run_frame skip the capture for that frame.
    if (!SDL_GetWindowSizeInPixels(app.window.get(), &width, &height)) {
      width = 0;
      height = 0;
    }
  }
  // Has to run before swap_window, because a swap leaves the back buffer's content undefined.
  void capture_back_buffer(int width, int height) { app.frame_ring.copy_back_buffer(width, height); }
  void swap_window() { SDL_GL_SwapWindow(app.window.get()); }
  void save_capture() { app.frame_ring.save_all_to("frames", capture_prefix()); }
};

}  // namespace

SdlVideoGuard::SdlVideoGuard() {
  // A throw here skips the destructor, so SDL_Quit does not run for this guard.
  if (!SDL_Init(SDL_INIT_VIDEO)) {
    throw std::runtime_error(std::string("SDL_Init failed: ") + SDL_GetError());
  }
}

SdlVideoGuard::~SdlVideoGuard() { SDL_Quit(); }

GlAttributeRequests::GlAttributeRequests() {
  detail::set_gl_attr(SDL_GL_CONTEXT_MAJOR_VERSION, 4, "CONTEXT_MAJOR_VERSION");
  detail::set_gl_attr(SDL_GL_CONTEXT_MINOR_VERSION, 5, "CONTEXT_MINOR_VERSION");
  detail::set_gl_attr(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE,
                      "CONTEXT_PROFILE_MASK");
  detail::set_gl_attr(SDL_GL_CONTEXT_FLAGS,
                      env_switch("ZELVO_GL_DEBUG") ? SDL_GL_CONTEXT_DEBUG_FLAG : 0,
                      "CONTEXT_FLAGS");
  // Buffering and depth size help select the window's pixel format, which is fixed once the window
  // exists.
  detail::set_gl_attr(SDL_GL_DOUBLEBUFFER, 1, "DOUBLEBUFFER");
  detail::set_gl_attr(SDL_GL_DEPTH_SIZE, 24, "DEPTH_SIZE");
}

WindowHandle::WindowHandle(const char* title, int width, int height, SDL_WindowFlags flags)
    : window_(SDL_CreateWindow(title, width, height, flags)) {
  if (window_ == nullptr) {
    // The error text is copied into the exception before unwinding destroys the SDL guard and
    // shuts SDL down.
    throw std::runtime_error(std::string("SDL_CreateWindow failed: ") + SDL_GetError());
  }
}

WindowHandle::~WindowHandle() {
  if (window_ != nullptr) {
    SDL_DestroyWindow(window_);
  }
}

App::App()
    : window("zelvo", 1280, 720,
             SDL_WINDOW_OPENGL | SDL_WINDOW_RESIZABLE | SDL_WINDOW_HIGH_PIXEL_DENSITY),
      gl_context(detail::make_glctx(window.get())),
      dev_ui(window.get(), gl_context.get()),
      renderer(ui_scale_of(window.get())),
      input_map(InputMap::defaults()),
      best_score(best_io::load_best(best_io::best_path())) {
  // A smaller picture for slow software GL (the played end-to-end test); set
  // before the viewport so the post-processing targets are built once.
  if (const std::optional<std::string> text = env_value("ZELVO_RENDER_SIZE")) {
    // Rejected text leaves the renderer's own size in force, and the warning reports that size.
    if (const std::optional<RenderSize> size = render_size_from_text(text->c_str())) {
      renderer.set_render_resolution(size->width, size->height);
      spdlog::info("render size: {}x{}", size->width, size->height);
    } else {
      spdlog::warn("ZELVO_RENDER_SIZE=\"{}\" is not <width>x<height> within {}x{} to {}x{}; using {}x{}", *text,
                   kMinRenderSize.width, kMinRenderSize.height, kMaxRenderSize.width,
                   kMaxRenderSize.height, renderer.render_width(), renderer.render_height());
    }
  }
  int width = 0;
  int height = 0;
  // Asks for pixels, not the 1280x720 requested above: at density 2 the viewport is 2560x1440.
  if (!SDL_GetWindowSizeInPixels(window.get(), &width, &height)) {
    width = 0;
    height = 0;
  }
  renderer.set_viewport(width, height);
  SDL_SetWindowTitle(window.get(), "zelvo");
  // An open panel at start pauses the world at app time 0; the cursor is
  // shown or hidden here without recording it, so the first playing frame
  // still hides it through the mode rule.
  if (dev_ui.visible) {
    SDL_ShowCursor();
    // paused_at is still 0 here, so closing the panel 3 seconds into the loop sets pause_offset to
    // 3 and app time continues from 0.
    world_paused = true;
    paused_by_panel = true;
  } else {
    SDL_HideCursor();
  }
  force_forward = env_switch("ZELVO_FORCE_FORWARD");
  const std::optional<std::string> shadow_debug = env_value("ZELVO_SHADOW_DEBUG");
  // The step count is computed once, in the initialiser: "map" cycles the view once, "1" twice.
  for (int i = app_flow::shadow_debug_steps(shadow_debug ? shadow_debug->c_str() : nullptr); i > 0; --i) {
    renderer.cycle_shadow_debug_view();
  }
  force_boost = env_switch("ZELVO_FORCE_BOOST");
}

void App::run() {
  SdlPlatform platform{*this};
  app_flow::run(*this, platform);
}

// The main loop calls the app_flow function directly, not this member. t0 must be the loop's
// start, since pause times are measured from it.
bool App::handle_events(std::chrono::steady_clock::time_point t0) {
  SdlPlatform platform{*this};
  return app_flow::handle_events(*this, platform, t0);
}

// Bypasses the F12, Escape and panel-focus checks, which handle_events makes before it dispatches
// a key.
void App::handle_key_down(const SDL_KeyboardEvent& key, std::chrono::steady_clock::time_point t0) {
  SdlPlatform platform{*this};
  app_flow::handle_key_down(*this, platform, key, t0);
}

}  // namespace zelvo
