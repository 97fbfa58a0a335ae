// The whole renderer on a real context with the baked pak: start-up and
// teardown, the not-ready frame, the uniform block, a seeded frame, the
// letterbox and the ship outline.

#include "render/renderer.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>
#include <cstring>

#include <gtest/gtest.h>

#include "render/frame_view.h"
#include "render/gl.h"
#include "sim/game_simulation.h"
#include "sim/render_scene.h"
#include "support/gl_context.h"
#include "support/gl_test.h"
#include "support/log_capture.h"
#include "tests/render/renderer_test_frames.h"
#include "support/scoped_fs.h"
#include "support/test_pak.h"

namespace zelvo {
namespace {

using test::LogCapture;
using test::ScopedEnv;

const std::filesystem::path kPak = std::filesystem::path(ZELVO_BINARY_DIR) / "zelvo.pak";

// The renderer reads the real baked pak; every GL error of a test fails it.
class RendererGl : public test::GlTest {
 protected:
  ScopedEnv pak_{"ZELVO_ASSET_PAK", kPak.string()};
};

// Only the ship on the clear colour: no sky, planet, shells or haze.
void show_only_the_ship(Renderer& renderer) {
  renderer.toggle_stars();
  renderer.toggle_planet();
  renderer.toggle_clouds();
  renderer.toggle_grid();
  renderer.toggle_haze();
}

bool has_leak_line(const LogCapture& log) {
  return log.text().find("leaking GL name") != std::string::npos;
}

TEST_F(RendererGl, ConstructsAndDestroysWithoutLeakOrError) {
  LogCapture log;
  {
    Renderer renderer(1.0f);
    EXPECT_EQ(renderer.render_width(), 1280);
    EXPECT_EQ(renderer.render_height(), 720);
    EXPECT_EQ(renderer.viewport_width(), 0);
    EXPECT_EQ(renderer.ui_scale(), 1.0f);
    EXPECT_EQ(renderer.text_line_height(TextSize::Small), 18.0f);
    EXPECT_EQ(renderer.text_line_height(TextSize::Large), 36.0f);
    EXPECT_GT(renderer.text_measure("SCORE", TextSize::Large),
              renderer.text_measure("SCORE", TextSize::Small));
    EXPECT_EQ(renderer.text_measure("", TextSize::Small), 0.0f);
    renderer.set_viewport(320, 180);
    EXPECT_EQ(renderer.viewport_width(), 320);
    EXPECT_EQ(renderer.viewport_height(), 180);
    // A negative size from a confused window system is no GL error; a
    // minimised window has no letterbox and the frame still draws.
    renderer.set_viewport(-4, -2);
    EXPECT_EQ(renderer.viewport_width(), 0);
    EXPECT_EQ(renderer.viewport_height(), 0);
    renderer.set_viewport(0, 0);
    GameSimulation sim;
    renderer.render(sim.build_render_scene(0.5f, true));
    const TextDraw hud{"SCORE 10", {4.0f, 4.0f}, glm::vec4(1.0f), TextSize::Small};
    renderer.draw_text_overlay(std::span<const TextDraw>(&hud, 1));
    // A bad render size changes nothing.
    renderer.set_render_resolution(0, 720);
    renderer.set_render_resolution(640, -1);
    EXPECT_EQ(renderer.render_width(), 1280);
    EXPECT_EQ(renderer.render_height(), 720);
    renderer.set_render_resolution(640, 360);
    renderer.set_viewport(320, 180);
    EXPECT_EQ(renderer.render_width(), 640);
    EXPECT_EQ(renderer.viewport_width(), 320);
  }
  EXPECT_FALSE(has_leak_line(log)) << log.text();
  EXPECT_TRUE(log.contains("info|bloom: high")) << log.text();
}

TEST_F(RendererGl, UiScaleZeroIsOneAndScalesTheTextSizes) {
  Renderer zero(0.0f);
  EXPECT_EQ(zero.ui_scale(), 1.0f);
  Renderer big(1.5f);
  EXPECT_EQ(big.ui_scale(), 1.5f);
  EXPECT_EQ(big.text_line_height(TextSize::Small), 27.0f);
  EXPECT_EQ(big.text_line_height(TextSize::Large), 54.0f);
}

TEST_F(RendererGl, NotReadyFrameOnlyClears) {
  Renderer renderer(1.0f);
  GameSimulation sim;
  const RenderScene scene = sim.build_render_scene(0.0f, true);
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  glViewport(0, 0, 320, 180);
  renderer.render(scene);
  EXPECT_EQ(renderer.live_light_count(), 0);
  const test::Rgba8Image image = test::read_window(320, 180);
  // The start-up clear colour (0.02, 0.02, 0.04) everywhere.
  for (const auto& px : {image.at(0, 0), image.at(160, 90), image.at(319, 179)}) {
    EXPECT_NEAR(px[0], 5, 1);
    EXPECT_NEAR(px[1], 5, 1);
    EXPECT_NEAR(px[2], 10, 1);
  }
}

TEST_F(RendererGl, UniformBlockOnTheGpuEqualsTheCpuPacking) {
  Renderer renderer(1.0f);
  renderer.set_viewport(320, 180);
  GameSimulation sim;
  sim.rng.seed(7);
  RenderScene scene = sim.build_render_scene(3.25f, false);
  scene.time = 3.25f;
  renderer.render(scene);

  GLint buffer = 0;
  glGetIntegeri_v(GL_UNIFORM_BUFFER_BINDING, 0, &buffer);
  ASSERT_NE(buffer, 0);
  FrameUniforms gpu{};
  glGetNamedBufferSubData(static_cast<GLuint>(buffer), 0, sizeof(gpu), &gpu);

  FrameViewSettings s;
  s.render_width = 1280;
  s.render_height = 720;
  s.viewport_width = 320;
  s.viewport_height = 180;
  FrameView view = make_frame_view(s, scene.ship_heading, scene.ship_roll, glm::vec3(0.0f));
  complete_frame_view(view, scene.treadmill, scene.time);
  FrameUniformInputs inputs;
  inputs.light_count = renderer.live_light_count();
  inputs.render_width = 1280;
  inputs.render_height = 720;
  inputs.shadow_quality = 2;
  inputs.light_view_proj = make_light_view_proj(view.sun_dir);
  const FrameUniforms cpu = make_frame_uniforms(view, inputs);
  EXPECT_EQ(std::memcmp(&gpu, &cpu, sizeof(cpu)), 0);
}

TEST_F(RendererGl, SeededPlayFrameIsLitLetterboxedAndFreeOfNanSpecks) {
  Renderer renderer(1.0f);
  // A 4:3 window around the 16:9 picture: bars above and below.
  renderer.set_viewport(240, 180);
  ASSERT_EQ(renderer.viewport_width(), 240);
  ASSERT_EQ(renderer.viewport_height(), 135);
  test::SeededRun run(11);
  run.advance_playing(90);
  renderer.render(run.scene(true));
  const test::Rgba8Image image = test::read_window(240, 180);
  // Bars: 23 rows at the top and 22 at the bottom are pure black.
  for (int y : {0, 10, 22, 158, 170, 179}) {
    for (int x = 0; x < 240; x += 7) {
      const auto px = image.at(x, y);
      ASSERT_EQ(px[0] + px[1] + px[2], 0) << "bar pixel " << x << "," << y;
    }
  }
  EXPECT_EQ(test::count_nan_specks(image, 0, 23, 240, 135), 0);

  // The planet fills the lower middle of the chase view: without it that
  // part of the picture shows something else entirely. Counted over a patch,
  // since the cloud layer stays when the surface is off and a thick storm
  // can hide the surface under any single pixel.
  renderer.toggle_planet();
  renderer.render(run.scene(true));
  const test::Rgba8Image no_planet = test::read_window(240, 180);
  int changed = 0, probed = 0;
  for (int y = 100; y <= 148; y += 2) {
    for (int x = 80; x <= 160; x += 2) {
      const auto a = image.at(x, y);
      const auto b = no_planet.at(x, y);
      changed += std::abs(a[0] - b[0]) + std::abs(a[1] - b[1]) + std::abs(a[2] - b[2]) > 12 ? 1 : 0;
      ++probed;
    }
  }
  EXPECT_GT(changed, probed / 5) << changed << " of " << probed << " pixels changed";
}

// Another user of the context (the post-processing chain's own targets, the
// tools) may leave other clear values behind; a depth cleared below 1 once
// hid the whole scene behind the sky. The clear colour is taken as it is
// found, but the sky covers it.
TEST_F(RendererGl, FrameIgnoresClearValuesLeftByOthers) {
  Renderer renderer(1.0f);
  renderer.set_viewport(240, 180);
  test::SeededRun run(11);
  run.advance_playing(90);
  const RenderScene scene = run.scene(true);
  renderer.render(scene);
  const test::Rgba8Image clean = test::read_window(240, 180);
  glClearDepth(0.5);
  glClearColor(1.0f, 0.0f, 1.0f, 0.0f);
  renderer.render(scene);
  const test::Rgba8Image after = test::read_window(240, 180);
  glClearDepth(1.0);
  glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
  // Rounding in the last bit from GPU atomics, as between any two frames.
  int differing = 0;
  int worst = 0;
  for (std::size_t i = 0; i < clean.pixels.size(); ++i) {
    const int d = std::abs(clean.pixels[i] - after.pixels[i]);
    if (d > 0) ++differing;
    worst = std::max(worst, d);
  }
  EXPECT_LE(worst, 2);
  EXPECT_LT(differing, static_cast<int>(clean.pixels.size() / 200));
}

// Construction sets a deep blue clear colour once; the window blit leaves
// black behind. Without the sky, the first frame's background is that blue
// and every later one black.
TEST_F(RendererGl, WithoutTheSkyTheFirstFrameShowsTheStartUpClearColourThenBlack) {
  glClearColor(1.0f, 0.0f, 1.0f, 1.0f);  // left by an earlier user of the context
  Renderer renderer(1.0f);
  renderer.set_viewport(256, 144);
  show_only_the_ship(renderer);
  GameSimulation sim;
  const RenderScene scene = sim.build_render_scene(0.5f, false);
  // A corner of the picture, far from the ship in the middle.
  const auto corner = [] { return test::read_window(256, 144).at(6, 6); };
  renderer.render(scene);
  const std::array<int, 3> first = corner();
  EXPECT_GT(first[2], 0) << "deep blue";
  EXPECT_GE(first[2], first[0]);
  EXPECT_LT(first[2], 64) << "dark";
  for (int frame = 0; frame < 2; ++frame) {
    renderer.render(scene);
    EXPECT_EQ(corner(), (std::array<int, 3>{0, 0, 0})) << "frame " << frame + 2;
  }
}

TEST_F(RendererGl, SameSeedSamePictureUpToRounding) {
  Renderer renderer(1.0f);
  renderer.set_viewport(320, 180);
  std::vector<test::Rgba8Image> images;
  for (int i = 0; i < 2; ++i) {
    test::SeededRun run(5);
    run.advance_playing(60);
    const RenderScene scene = run.scene(true);
    renderer.render(scene);
    renderer.render(scene);
    images.push_back(test::read_window(320, 180));
  }
  // Additive effects assembled with GPU atomics may sum in another order:
  // allow rounding in the last bit, nothing more.
  int differing = 0;
  int worst = 0;
  for (std::size_t i = 0; i < images[0].pixels.size(); ++i) {
    const int d = std::abs(images[0].pixels[i] - images[1].pixels[i]);
    if (d > 0) ++differing;
    worst = std::max(worst, d);
  }
  EXPECT_LE(worst, 2);
  EXPECT_LT(differing, static_cast<int>(images[0].pixels.size() / 200));
}

TEST_F(RendererGl, ShipOutlineReachesThePictureWithAmbientOcclusionOff) {
  Renderer renderer(1.0f);
  // One picture pixel per window pixel, so the one-pixel outline survives.
  renderer.set_render_resolution(320, 180);
  renderer.set_viewport(320, 180);
  show_only_the_ship(renderer);
  GameSimulation sim;
  RenderScene scene = sim.build_render_scene(1.0f, false);
  renderer.render(scene);
  renderer.render(scene);
  const int with_ao = test::count_outline_pixels(test::read_window(320, 180));
  renderer.toggle_ao();
  renderer.render(scene);
  const int without_ao = test::count_outline_pixels(test::read_window(320, 180));
  EXPECT_GT(with_ao, 10);
  EXPECT_GT(without_ao, with_ao / 2);
}

TEST_F(RendererGl, DebugViewsEndTheFrameAndKeepTheStatistics) {
  Renderer renderer(1.0f);
  renderer.set_viewport(320, 180);
  renderer.set_capture_cluster_stats(true);
  renderer.toggle_dev_lights();
  GameSimulation sim;
  RenderScene scene = sim.build_render_scene(1.0f, false);
  scene.lights = {};
  renderer.render(scene);
  const ClusterStats first = renderer.last_cluster_stats();
  EXPECT_EQ(renderer.live_light_count(), 3);
  EXPECT_GT(first.total_indices, 0u);
  renderer.toggle_dev_lights();
  renderer.cycle_shadow_debug_view();
  renderer.render(scene);
  const ClusterStats after = renderer.last_cluster_stats();
  EXPECT_EQ(after.total_indices, first.total_indices);
  renderer.cycle_ao_view();
  renderer.render(scene);
  EXPECT_EQ(renderer.last_cluster_stats().total_indices, first.total_indices);
}

TEST_F(RendererGl, MissingShaderFailsStartUpWithItsAssetName) {
  std::vector<std::uint8_t> bytes;
  ASSERT_TRUE(detail::read_regular_file(kPak, bytes));
  const PakDirectory dir = AssetStore::parse_pak(bytes);
  for (const char* missing : {"shader.planet.frag", "shader.shadow_planet.vert", "shader.shockwave.vert"}) {
    std::vector<test::PakEntry> entries;
    for (const auto& [name, range] : dir) {
      if (name == missing) continue;
      entries.push_back({name, std::vector<std::uint8_t>(bytes.begin() + static_cast<std::ptrdiff_t>(range.offset),
                                                         bytes.begin() + static_cast<std::ptrdiff_t>(range.offset + range.size))});
    }
    test::TempDir tmp;
    test::write_file(tmp / "partial.pak", test::build_pak(entries));
    ScopedEnv pak("ZELVO_ASSET_PAK", (tmp / "partial.pak").string());
    LogCapture log;
    try {
      Renderer renderer(1.0f);
      ADD_FAILURE() << "start-up succeeded without " << missing;
    } catch (const std::runtime_error& e) {
      EXPECT_NE(std::string(e.what()).find(missing), std::string::npos) << e.what();
    }
    EXPECT_FALSE(has_leak_line(log)) << log.text();
  }
}

}  // namespace
}  // namespace zelvo
