// Opt-in pictures of the effect passes in a busy combat frame. Always renders
// (and requires every pixel finite); writes
// <ZELVO_GALLERY_DIR>/effects-combat.png only when that variable is set.
// The picture is this file's own approximation of the frame: a plain shaded
// planet, a simple tone curve and glow, the screen marks over the top.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <glm/gtc/quaternion.hpp>
#include <gtest/gtest.h>
#include <stb/stb_image_write.h>

#include "render/passes/enemy_projectile_pass.h"
#include "render/passes/particle_pass.h"
#include "render/passes/projectile_pass.h"
#include "render/passes/reticle_pass.h"
#include "render/passes/ribbon_pass.h"
#include "render/passes/threat_pip_pass.h"
#include "asteroids/debris.h"
#include "render/renderer.h"
#include "sim/game_simulation.h"
#include "support/scoped_fs.h"
#include "tests/render/passes/effect_pass_fixture.h"

namespace zelvo {
namespace {

// A seeded fight is simulated for 300 ticks, and the scene it ends in is drawn by two routes. One
// paints a ray-cast planet into a float target, draws the effect passes over it, reads the result
// back for its checks, and draws the screen marks into a separate 8-bit layer; glow, tone curve
// and overlay then run on the CPU, only when a picture is wanted. The other hands the scene to the
// whole renderer and saves the window's back buffer. GL rows start at the bottom and PNG rows at
// the top, so both routes flip before writing.
constexpr int kW = 960;
constexpr int kH = 540;

float fl(int v) { return static_cast<float>(v); }

// Plays a few seconds of a fight: every weapon, turrets shooting back, rocks
// breaking, a bomb going off near the end.
RenderScene busy_scene(GameSimulation& sim, float& time) {
  // Both tests start the generator from the same state ahead of the spawns and bursts that draw on
  // it.
  sim.rng.seed(20261217u);
  sim.reset();
  sim.lives = 99;
  sim.asteroids_invulnerable = false;
  sim.no_weapon_cooldown = false;
  const EnemyArchetype kinds[] = {EnemyArchetype::Turret, EnemyArchetype::Turret, EnemyArchetype::Hunter,
                                  EnemyArchetype::Skimmer, EnemyArchetype::Turret, EnemyArchetype::Minelayer};
  for (EnemyArchetype k : kinds) sim.spawn_enemy(k, AsteroidMaterial::Rock);
  const AsteroidMaterial mats[] = {AsteroidMaterial::Rock, AsteroidMaterial::Gold, AsteroidMaterial::Ice};
  for (int i = 0; i < 9; ++i) sim.dev_spawn_asteroid(mats[i % 3], "gallery");
  const float dt = 1.0f / 60.0f;
  time = 0.0f;
  // 300 steps of 1/60 s are five seconds of play. `time` belongs to the caller, who draws with the
  // same clock the last tick saw.
  const int frames = 300;
  for (int f = 0; f < frames; ++f) {
    TickInputs in;
    in.dt = dt;
    time += dt;
    in.time = time;
    in.playing = true;
    in.fire = true;
    // True for the single tick f = 288, which leaves 11 more ticks, about 0.18 s, before the scene
    // is taken.
    in.bomb = f == frames - 12;
    const float heading = 0.9f * std::sin(time * 1.3f);
    in.input.aim_heading = heading;
    in.input.has_aim_heading = true;
    in.input.move_x = 0.4f * std::sin(time * 0.7f);
    in.input.move_y = 0.5f;
    // The direction is scaled back onto a sphere of radius 2.48. Heading 0 gives (0, 2.48, -0.9),
    // of length 2.638, which becomes about (0, 2.33, -0.85).
    in.aim_point = glm::normalize(glm::vec3(-std::sin(heading) * 0.9f, 2.48f, -std::cos(heading) * 0.9f)) * 2.48f;
    sim.aim_point = in.aim_point;
    // Switches at f = 0, 90, 180 and 270 to values 0, 1, 2 and 0 again, so the final 30 ticks fire
    // the first weapon.
    if (f % 90 == 0) sim.weapon = static_cast<WeaponType>((f / 90) % 3);
    // f = 275 and f = 292. The bursts are emitted before that frame's tick, so they go through 25
    // and 8 ticks and the picture holds two ages of debris.
    if (f == frames - 25 || f == frames - 8) {
      // Kills close in front of the ship, so the frame holds fresh bursts.
      const glm::mat4 to_sim = glm::transpose(sim.build_render_scene(time, true).treadmill);
      const glm::vec3 spots[] = {{0.35f, 2.45f, -0.55f}, {-0.45f, 2.4f, -0.85f}, {0.1f, 2.47f, -1.2f},
                                 {-0.6f, 2.4f, 0.3f}, {0.7f, 2.35f, -0.1f}, {0.0f, 2.42f, -0.4f}};
      // The first round takes spots 0 to 2 and the second 3 to 5, so no spot is used twice.
      const int first = f == frames - 25 ? 0 : 3;
      for (int k = first; k < first + 3; ++k) {
        // The spots are in render space, while particles live in the simulation frame that the
        // passes later turn by the treadmill. The transpose undoes that turn only because a pure
        // rotation's transpose is its inverse.
        const glm::vec3 at = glm::vec3(to_sim * glm::vec4(spots[k], 1.0f));
        emit_kill_burst(sim.particles, at, mats[k % 3], 0.25f + 0.1f * static_cast<float>(k % 3), sim.rng);
      }
    }
    sim.tick(in);
  }
  return sim.build_render_scene(time, true);
}

// A plain planet under one sun and a dark sky, linear HDR, rows from the bottom.
std::vector<float> backdrop(const test::TestCamera& cam) {
  std::vector<float> px(static_cast<std::size_t>(kW) * kH * 4);
  // Takes each pixel back from clip space to a point on the far plane, which gives the direction
  // of its view ray.
  const glm::mat4 inv = glm::inverse(cam.view_proj);
  const glm::vec3 sun = glm::normalize(glm::vec3(0.74f, 0.37f, 0.56f));
  for (int y = 0; y < kH; ++y) {
    for (int x = 0; x < kW; ++x) {
      // Samples at pixel centres: x = 0 maps to -1 + 1/960, and y = 0 is the bottom row.
      const glm::vec2 ndc((fl(x) + 0.5f) / fl(kW) * 2.0f - 1.0f, (fl(y) + 0.5f) / fl(kH) * 2.0f - 1.0f);
      const glm::vec4 far = inv * glm::vec4(ndc, 1.0f, 1.0f);
      const glm::vec3 dir = glm::normalize(glm::vec3(far) / far.w - cam.eye);
      glm::vec3 c(0.004f, 0.006f, 0.016f);
      const float b = glm::dot(cam.eye, dir);
      // Ray against a sphere of radius 1.6 at the origin. `dir` has unit length, so the
      // quadratic's leading factor is 1 and `b` is half the linear one. From the chase eye, |eye|²
      // is 20.245; a ray through the centre gives 20.245 - 17.685 = 2.56.
      const float disc = b * b - (glm::dot(cam.eye, cam.eye) - 1.6f * 1.6f);
      if (disc > 0.0f) {
        // The smaller root is the near side of the planet: in that example 4.499 - 1.6 = 2.899.
        const float t = -b - std::sqrt(disc);
        const glm::vec3 n = glm::normalize(cam.eye + t * dir);
        const float lit = std::max(glm::dot(n, sun), 0.0f);
        const float land = 0.5f + 0.5f * std::sin(9.0f * n.x + 4.0f * std::sin(7.0f * n.z)) * std::cos(6.0f * n.y);
        const glm::vec3 albedo = glm::mix(glm::vec3(0.05f, 0.12f, 0.25f), glm::vec3(0.22f, 0.3f, 0.12f), land);
        // A faint ambient plus sunlight, then a bluish rim that is zero where the surface faces
        // the camera and full at the limb.
        c = albedo * (0.03f + 1.3f * lit) + glm::vec3(0.05f, 0.1f, 0.2f) * std::pow(1.0f - std::max(-glm::dot(n, dir), 0.0f), 3.0f);
      }
      float* p = &px[(static_cast<std::size_t>(y) * kW + static_cast<std::size_t>(x)) * 4];
      p[0] = c.r;
      p[1] = c.g;
      p[2] = c.b;
      p[3] = 1.0f;
    }
  }
  return px;
}

// Negative input is cut first, as the final power needs a base of at least zero. An input of 1 is
// scaled to 0.8, leaves the curve as 0.752 and ends near 0.88.
float tone(float x) {
  x = std::max(x, 0.0f) * 0.8f;
  const float y = (x * (2.51f * x + 0.03f)) / (x * (2.43f * x + 0.59f) + 0.14f);
  return std::pow(std::clamp(y, 0.0f, 1.0f), 1.0f / 2.2f);
}

// Box-blurred overflow above 1, three passes, added back as a glow.
void add_glow(std::vector<float>& px) {
  std::vector<float> bright(px.size());
  // Works per channel with a threshold of 0.9: 1.9 gives 1.0, and 0.9 or less gives nothing. Alpha
  // is zeroed here and stays zero in both buffers, so the final add leaves the picture's alpha
  // alone.
  for (std::size_t i = 0; i < px.size(); ++i) bright[i] = (i % 4 == 3) ? 0.0f : std::max(px[i] - 0.9f, 0.0f);
  std::vector<float> tmp(px.size());
  const int r = 7;
  for (int pass = 0; pass < 3; ++pass) {
    for (int axis = 0; axis < 2; ++axis) {
      for (int y = 0; y < kH; ++y) {
        for (int x = 0; x < kW; ++x) {
          float sum[3] = {0, 0, 0};
          for (int k = -r; k <= r; ++k) {
            // Repeating the edge pixel keeps 15 samples everywhere, so the fixed divisor holds at
            // the borders too.
            const int xx = std::clamp(axis == 0 ? x + k : x, 0, kW - 1);
            const int yy = std::clamp(axis == 1 ? y + k : y, 0, kH - 1);
            const float* q = &bright[(static_cast<std::size_t>(yy) * kW + static_cast<std::size_t>(xx)) * 4];
            for (int c = 0; c < 3; ++c) sum[c] += q[c];
          }
          float* o = &tmp[(static_cast<std::size_t>(y) * kW + static_cast<std::size_t>(x)) * 4];
          for (int c = 0; c < 3; ++c) o[c] = sum[c] / fl(2 * r + 1);
        }
      }
      // Swapped after each axis, so the vertical blur reads the horizontal result and `bright`
      // holds the latest one when the loops end.
      bright.swap(tmp);
    }
  }
  for (std::size_t i = 0; i < px.size(); ++i) px[i] += 0.35f * bright[i];
}

// Binds no uniform block itself; render_view's EffectTarget has bound one at index 0 with a kW by
// kH viewport, the size used here.
void draw_marks_into(GLuint fbo, GlProgram& program, GlVertexArray& vao, GlBuffer& vbo,
                     const std::vector<ScreenVertex>& vertices) {
  if (vertices.empty()) return;
  glNamedBufferData(vbo.id, static_cast<GLsizeiptr>(vertices.size() * sizeof(ScreenVertex)), vertices.data(),
                    GL_STREAM_DRAW);
  glBindFramebuffer(GL_FRAMEBUFFER, fbo);
  glViewport(0, 0, kW, kH);
  gl_state_cache().apply(PassState{false, false, 1, 0});
  glUseProgram(program.id);
  glBindVertexArray(vao.id);
  glDrawArrays(GL_TRIANGLES, 0, static_cast<GLsizei>(vertices.size()));
}

// The members load from the pak as the struct is created, so a GL context must be current by then.
// One set serves both camera views.
struct Passes {
  ProjectilePass shots{test::game_assets()};
  EnemyProjectilePass enemy_shots{test::game_assets()};
  ParticlePass particles{test::game_assets()};
  RibbonPass ribbons{test::game_assets()};
  ReticlePass reticle{test::game_assets()};
  ThreatPipPass pips{test::game_assets()};
};

// Draws the scene's effects over the backdrop seen by `cam` and writes the
// picture to <dir>/<name> when `dir` is set.
void render_view(Passes& p, const RenderScene& scene, const test::TestCamera& cam, float time,
                 const char* dir, const char* name) {
  // The constructor also uploads the frame block for this camera and time, and leaves the target
  // bound for the passes below.
  test::EffectTarget target(kW, kH, cam, time);
  const std::vector<float> sky = backdrop(cam);
  // Replaces colour only. Depth keeps its cleared far value, so the painted planet hides no effect
  // by depth.
  glTextureSubImage2D(target.color_texture(), 0, 0, 0, kW, kH, GL_RGBA, GL_FLOAT, sky.data());

  const glm::mat4& treadmill = scene.treadmill;
  p.shots.render(treadmill, {scene.projectiles.data, scene.projectiles.size()});
  p.enemy_shots.render(treadmill, {scene.enemy_shots.data, scene.enemy_shots.size()});
  p.particles.render(treadmill, {scene.particles.data, scene.particles.size()});
  // Unlike the other three passes, ribbons take no treadmill: their points are already in render
  // space.
  p.ribbons.render({scene.ribbons.data, scene.ribbons.size()});
  std::vector<float> px = target.read();
  const test::PixelStats stats = test::pixel_stats(px, kW, kH);
  EXPECT_TRUE(stats.all_finite) << name;
  // The backdrop's own luma stays below 0.5, so only the effects can satisfy this.
  EXPECT_GT(stats.max_luma, 1.0f) << name;  // the effects reach into HDR

  // Screen marks: geometry from the passes' own builders, drawn into a clear
  // 8-bit layer and laid over the toned picture.
  GlTexture marks_tex(GL_TEXTURE_2D);
  glTextureStorage2D(marks_tex.id, 1, GL_RGBA8, kW, kH);
  GlFramebuffer marks_fbo;
  glNamedFramebufferTexture(marks_fbo.id, GL_COLOR_ATTACHMENT0, marks_tex.id, 0);
  const float clear[4] = {0, 0, 0, 0};
  glClearNamedFramebufferfv(marks_fbo.id, GL_COLOR, 0, clear);
  const FrameView view = cam.frame_view(kW, kH);
  std::vector<ScreenVertex> verts;
  if (build_reticle_vertices(view.view_proj, kW, kH, scene.aim_point, verts)) {
    draw_marks_into(marks_fbo.id, p.reticle.program, p.reticle.vao, p.reticle.vbo, verts);
  }
  const ThreatPipCamera pip_cam{view.view_proj, view.eye, compute_planet_occlusion_state(view), kW, kH};
  const ThreatPipSelection sel = select_threat_pips(pip_cam, treadmill, scene.aim_point,
                                                    {scene.threats.data, scene.threats.size()});
  build_threat_pip_vertices(sel, verts);
  draw_marks_into(marks_fbo.id, p.pips.program, p.pips.vao, p.pips.vbo, verts);
  std::vector<std::uint8_t> marks(static_cast<std::size_t>(kW) * kH * 4);
  glGetTextureImage(marks_tex.id, 0, GL_RGBA, GL_UNSIGNED_BYTE, static_cast<GLsizei>(marks.size()), marks.data());
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  gl_state_cache().invalidate();

  // The checks above have run by now; an unset or empty directory only skips the picture.
  if (dir == nullptr || *dir == '\0') return;
  add_glow(px);
  std::vector<std::uint8_t> out(static_cast<std::size_t>(kW) * kH * 3);
  for (int y = 0; y < kH; ++y) {
    for (int x = 0; x < kW; ++x) {
      const std::size_t src = (static_cast<std::size_t>(y) * kW + static_cast<std::size_t>(x)) * 4;
      const std::size_t dst = (static_cast<std::size_t>(kH - 1 - y) * kW + static_cast<std::size_t>(x)) * 3;
      const float a = static_cast<float>(marks[src + 3]) / 255.0f;
      for (int c = 0; c < 3; ++c) {
        const std::size_t i = static_cast<std::size_t>(c);
        // The layer's colour counts as already multiplied by its alpha, so only the toned picture
        // is scaled by 1 - a. Marks bypass the glow and tone curve.
        const float v = tone(px[src + i]) * (1.0f - a) + static_cast<float>(marks[src + i]) / 255.0f;
        out[dst + i] = static_cast<std::uint8_t>(std::clamp(v, 0.0f, 1.0f) * 255.0f + 0.5f);
      }
    }
  }
  const std::string path = std::string(dir) + "/" + name;
  EXPECT_NE(stbi_write_png(path.c_str(), kW, kH, 3, out.data(), kW * 3), 0) << path;
}

// Derives from GlTest directly, so the pak check and cache reset of EffectPassGl are repeated in
// the test that needs them.
class EffectsGallery : public test::GlTest {};

TEST_F(EffectsGallery, BusyCombatFrame) {
  ASSERT_FALSE(test::game_assets().entries.empty()) << "the baked pak is missing";
  gl_state_cache().invalidate();

  GameSimulation sim;
  float time = 0.0f;
  const RenderScene scene = busy_scene(sim, time);
  const char* dir = std::getenv("ZELVO_GALLERY_DIR");
  Passes passes;
  render_view(passes, scene, test::TestCamera::chase(fl(kW) / fl(kH)), time, dir, "effects-combat.png");
  // Closer in, just above and behind the ship.
  test::TestCamera close = test::TestCamera::chase(fl(kW) / fl(kH));
  // The projection is kept, but view_proj, right and up are stored copies and must be rebuilt
  // whenever the view changes.
  close.eye = {0.0f, 3.25f, 0.55f};
  close.view = glm::lookAt(close.eye, glm::vec3(0.0f, 2.48f, -0.35f), glm::vec3(0.0f, 0.0f, -1.0f));
  close.view_proj = close.proj * close.view;
  // glm indexes columns first, so these three elements are the view matrix's first row, the
  // camera's right axis.
  close.right = {close.view[0][0], close.view[1][0], close.view[2][0]};
  close.up = {close.view[0][1], close.view[1][1], close.view[2][1]};
  render_view(passes, scene, close, time, dir, "effects-closeup.png");
}

// The same fight through the whole renderer: planet, bodies, post-processing
// and the screen marks, as the window shows it. Opt-in only: building the
// renderer (sky bake included) is slow on a software rasteriser.
TEST_F(EffectsGallery, BusyCombatThroughTheRenderer) {
  const char* dir = std::getenv("ZELVO_GALLERY_DIR");
  if (dir == nullptr || *dir == '\0') GTEST_SKIP() << "ZELVO_GALLERY_DIR not set";
  // The shared test window is small; the renderer still draws at its 1280 x 720
  // render size and presents the picture scaled into the window.
  constexpr int kWindowW = 320;
  constexpr int kWindowH = 180;
  GameSimulation sim;
  float time = 0.0f;
  const RenderScene scene = busy_scene(sim, time);
  std::vector<std::uint8_t> px(static_cast<std::size_t>(kWindowW) * kWindowH * 3);
  {
    // Declared before the renderer, so the variable is set while it is built and restored only
    // after it is destroyed. The read-back stays in this block while the renderer is alive.
    test::ScopedEnv pak("ZELVO_ASSET_PAK", ZELVO_BINARY_DIR "/zelvo.pak");
    Renderer renderer(1.0f);
    renderer.set_viewport(kWindowW, kWindowH);
    renderer.render(scene);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    glReadBuffer(GL_BACK);
    // Rows are packed without padding, as the flip below assumes. At 320 pixels a row is 960
    // bytes, already a multiple of the default 4; another width might not be.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, kWindowW, kWindowH, GL_RGB, GL_UNSIGNED_BYTE, px.data());
  }
  gl_state_cache().invalidate();
  std::vector<std::uint8_t> flipped(px.size());
  const std::size_t row = static_cast<std::size_t>(kWindowW) * 3;
  for (int y = 0; y < kWindowH; ++y) {
    std::memcpy(&flipped[static_cast<std::size_t>(kWindowH - 1 - y) * row], &px[static_cast<std::size_t>(y) * row], row);
  }
  const std::string path = std::string(dir) + "/effects-frame.png";
  EXPECT_NE(stbi_write_png(path.c_str(), kWindowW, kWindowH, 3, flipped.data(), static_cast<int>(row)), 0) << path;
}

}  // namespace
}  // namespace zelvo
