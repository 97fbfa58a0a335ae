#include "app/app.h"

#include <cstdlib>
#include <optional>
#include <stdexcept>
#include <string>

#include <spdlog/spdlog.h>

#include "app/best_io.h"
#include "app/env.h"

namespace zelvo {
namespace {

static_assert(app_flow::kCaptureFrames == static_cast<int>(FrameRing::kSlots),
              "the F12 log line names the ring's size");

float ui_scale_of(sdl::Window* window) {
  const float density = sdl::get_window_pixel_density(window);
  return density > 0.0f ? density : 1.0f;
}

// What the frame asks of SDL, the clock and the GPU, for the real window.
struct SdlPlatform {
  App& app;

  app_flow::Clock::time_point now() { return app_flow::Clock::now(); }
  bool poll_event(sdl::Event& event) { return sdl::poll_event(event); }
  void show_cursor() { sdl::show_cursor(); }
  void hide_cursor() { sdl::hide_cursor(); }
  void set_window_title(const char* title) { sdl::set_window_title(app.window.get(), title); }
  CookedInput cook(PlayerInputCooker& cooker, const InputMap& map, bool force_forward,
                   bool force_boost, glm::vec3 default_aim, float render_aspect) {
    return cooker.cook(app.window.get(), map, force_forward, force_boost, default_aim,
                       render_aspect);
  }
  void save_best(std::uint64_t score) { best_io::save_best(score); }
  void window_pixel_size(int& width, int& height) {
    if (!sdl::get_window_size_in_pixels(app.window.get(), &width, &height)) {
      width = 0;
      height = 0;
    }
  }
  void capture_back_buffer(int width, int height) { app.frame_ring.copy_back_buffer(width, height); }
  void swap_window() { sdl::gl_swap_window(app.window.get()); }
  void save_capture() { app.frame_ring.save_all_to("frames", capture_prefix()); }
};

}  // namespace

SdlVideoGuard::SdlVideoGuard() {
  if (!sdl::init_video()) {
    throw std::runtime_error(std::string("SDL_Init failed: ") + sdl::get_error());
  }
}

SdlVideoGuard::~SdlVideoGuard() { sdl::quit(); }

GlAttributeRequests::GlAttributeRequests() {
  using sdl::GlAttr;
  detail::set_gl_attr(GlAttr::ContextMajorVersion, 4, "CONTEXT_MAJOR_VERSION");
  detail::set_gl_attr(GlAttr::ContextMinorVersion, 5, "CONTEXT_MINOR_VERSION");
  detail::set_gl_attr(GlAttr::ContextProfileMask, sdl::kGlContextProfileCore,
                      "CONTEXT_PROFILE_MASK");
  detail::set_gl_attr(GlAttr::ContextFlags,
                      env_switch("ZELVO_GL_DEBUG") ? sdl::kGlContextDebugFlag : 0,
                      "CONTEXT_FLAGS");
  detail::set_gl_attr(GlAttr::DoubleBuffer, 1, "DOUBLEBUFFER");
  detail::set_gl_attr(GlAttr::DepthSize, 24, "DEPTH_SIZE");
}

WindowHandle::WindowHandle(const char* title, int width, int height, std::uint32_t flags)
    : window_(sdl::create_window(title, width, height, flags)) {
  if (window_ == nullptr) {
    throw std::runtime_error(std::string("SDL_CreateWindow failed: ") + sdl::get_error());
  }
}

WindowHandle::~WindowHandle() { sdl::destroy_window(window_); }

App::App()
    : window("zelvo", 1280, 720,
             sdl::kWindowOpenGL | sdl::kWindowResizable | sdl::kWindowHighPixelDensity),
      gl_context(detail::make_glctx(window.get())),
      dev_ui(window.get(), gl_context.get()),
      renderer(ui_scale_of(window.get())),
      input_map(InputMap::defaults()),
      best_score(best_io::load_best(best_io::best_path())) {
  // A smaller picture for slow software GL (the played end-to-end test); set
  // before the viewport so the post-processing targets are built once.
  if (const std::optional<std::string> text = env_value("ZELVO_RENDER_SIZE")) {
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
  if (!sdl::get_window_size_in_pixels(window.get(), &width, &height)) {
    width = 0;
    height = 0;
  }
  renderer.set_viewport(width, height);
  sdl::set_window_title(window.get(), "zelvo");
  // An open panel at start pauses the world at app time 0; the cursor is
  // shown or hidden here without recording it, so the first playing frame
  // still hides it through the mode rule.
  if (dev_ui.visible) {
    sdl::show_cursor();
    world_paused = true;
    paused_by_panel = true;
  } else {
    sdl::hide_cursor();
  }
  force_forward = env_switch("ZELVO_FORCE_FORWARD");
  for (int i = app_flow::shadow_debug_steps(std::getenv("ZELVO_SHADOW_DEBUG")); i > 0; --i) {
    renderer.cycle_shadow_debug_view();
  }
  force_boost = env_switch("ZELVO_FORCE_BOOST");
}

void App::run() {
  SdlPlatform platform{*this};
  app_flow::run(*this, platform);
}

bool App::handle_events(std::chrono::steady_clock::time_point t0) {
  SdlPlatform platform{*this};
  return app_flow::handle_events(*this, platform, t0);
}

void App::handle_key_down(const sdl::Event& key, std::chrono::steady_clock::time_point t0) {
  SdlPlatform platform{*this};
  app_flow::handle_key_down(*this, platform, key, t0);
}

}  // namespace zelvo
