// Pictures of whole frames for people to look at: with ZELVO_GALLERY_DIR set
// it writes renderer-<scene>.png there at 1280 x 720; without it, it only
// checks that the frames draw without a GL error. Nothing about the looks is
// asserted.

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>

#include <gtest/gtest.h>

#include <SDL3/SDL.h>
#include "render/gl.h"
#include "render/renderer.h"
#include "support/gl_context.h"
#include "support/gl_test.h"
#include "support/scoped_fs.h"
#include "tests/render/renderer_test_frames.h"

namespace zelvo {
namespace {

constexpr int kWidth = 1280;
constexpr int kHeight = 720;

struct GalleryScene {
  const char* name;
  std::function<RenderScene(test::SeededRun&)> make;
  std::function<void(Renderer&)> setup;
};

class RendererGallery : public test::GlTest {
 protected:
  void SetUp() override {
    test::GlTest::SetUp();
    // A window of the picture's size of its own: the shared test window is
    // small, and a hidden window does not resize reliably.
    window_ = SDL_CreateWindow("zelvo gallery", kWidth, kHeight,
                               SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
    ASSERT_NE(window_, nullptr) << SDL_GetError();
    context_ = SDL_GL_GetCurrentContext();
    ASSERT_TRUE(SDL_GL_MakeCurrent(window_, context_)) << SDL_GetError();
  }
  void TearDown() override {
    if (window_ != nullptr) {
      SDL_GL_MakeCurrent(test::test_window(), context_);
      SDL_DestroyWindow(window_);
    }
    test::GlTest::TearDown();
  }

  test::ScopedEnv pak_{"ZELVO_ASSET_PAK",
                       (std::filesystem::path(ZELVO_BINARY_DIR) / "zelvo.pak").string()};
  SDL_Window* window_ = nullptr;
  SDL_GLContext context_ = nullptr;
};

TEST_F(RendererGallery, WholeFrames) {
  const char* dir = std::getenv("ZELVO_GALLERY_DIR");
  const auto bomb = [](test::SeededRun& run) {
    run.spawn_enemies();
    run.advance_playing(100);
    run.advance_playing(12, 0);
    return run.scene(true);
  };
  const GalleryScene scenes[] = {
      {"title",
       [](test::SeededRun& run) {
         run.advance_title(240);
         return run.scene(false);
       },
       nullptr},
      {"play",
       [](test::SeededRun& run) {
         run.spawn_enemies();
         run.advance_playing(150);
         return run.scene(true);
       },
       nullptr},
      {"bomb", bomb, nullptr},
      // The bare planet: no clouds, shield grid or haze in front of it.
      {"planet",
       [](test::SeededRun& run) {
         run.advance_playing(200);
         return run.scene(false);
       },
       [](Renderer& r) {
         r.toggle_clouds();
         r.toggle_grid();
         r.toggle_haze();
       }},
      // The bomb's blast in the other two lighting modes: with the point
      // lights of the blast and the shots, and with no light at all.
      {"bomb-full", bomb, [](Renderer& r) { r.cycle_lighting_mode(); }},
      {"bomb-unlit", bomb,
       [](Renderer& r) {
         r.cycle_lighting_mode();
         r.cycle_lighting_mode();
       }},
      {"ship-eye",
       [](test::SeededRun& run) {
         run.spawn_enemies();
         run.advance_playing(150);
         return run.scene(true);
       },
       [](Renderer& r) { r.toggle_ship_eye_view(); }},
  };
  Renderer renderer(1.0f);
  renderer.set_viewport(kWidth, kHeight);
  for (const GalleryScene& s : scenes) {
    SCOPED_TRACE(s.name);
    Renderer* r = &renderer;
    std::unique_ptr<Renderer> own;
    if (s.setup) {
      own = std::make_unique<Renderer>(1.0f);
      own->set_viewport(kWidth, kHeight);
      s.setup(*own);
      r = own.get();
    }
    test::SeededRun run(20261217u);
    const RenderScene scene = s.make(run);
    r->render(scene);
    r->render(scene);
    if (dir == nullptr) continue;
    std::filesystem::create_directories(dir);
    const std::string path = (std::filesystem::path(dir) / ("renderer-" + std::string(s.name) + ".png")).string();
    EXPECT_TRUE(test::write_png(path, test::read_window(kWidth, kHeight))) << path;
  }
}

}  // namespace
}  // namespace zelvo
