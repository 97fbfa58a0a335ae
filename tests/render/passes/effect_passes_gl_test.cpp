// The effect passes on a real context: each builds from the baked pak, draws
// where its projection says on a small target, and writes no NaN.

#include <array>
#include <cmath>
#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

#include "render/passes/enemy_projectile_pass.h"
#include "render/passes/particle_pass.h"
#include "render/passes/projectile_pass.h"
#include "render/passes/reticle_pass.h"
#include "render/passes/ribbon_pass.h"
#include "render/passes/shockwave_pass.h"
#include "render/passes/threat_pip_pass.h"
#include "tests/render/passes/effect_pass_fixture.h"

namespace zelvo {
namespace {

constexpr int kSize = 64;

class EffectPassesGl : public test::EffectPassGl {
 protected:
  // Asserts the picture is finite, lit, and lit around `where`.
  void expect_drawn_at(const test::EffectTarget& target, glm::vec3 where, float tolerance_px = 2.0f,
                       float min_peak = 0.5f) {
    const test::PixelStats s = test::pixel_stats(target.read(), kSize);
    EXPECT_TRUE(s.all_finite);
    EXPECT_GT(s.max_luma, min_peak);
    const glm::vec2 expected = camera_.pixel(where, kSize);
    EXPECT_NEAR(s.centroid.x, expected.x, tolerance_px);
    EXPECT_NEAR(s.centroid.y, expected.y, tolerance_px);
  }

  test::TestCamera camera_;
};

TEST_F(EffectPassesGl, ProjectileGlowsAtItsShotAndAnUnknownWeaponDrawsNothing) {
  ProjectilePass pass(test::game_assets());
  EXPECT_EQ(pass.index_count, 288);
  test::EffectTarget target(kSize, camera_);
  Projectile shot;
  shot.weapon = WeaponType::Shock;
  shot.life = 0.5f;
  shot.position = {0.4f, -0.3f, 0.0f};
  Projectile ghost = shot;
  ghost.weapon = static_cast<WeaponType>(7);
  ghost.position = {-0.5f, 0.5f, 0.0f};
  const Projectile shots[] = {shot, ghost};
  pass.render(glm::mat4(1.0f), shots);
  expect_drawn_at(target, shot.position, 0.75f);
  EXPECT_EQ(pass.instance_capacity, 64);

  // A shot in a simulation frame turned by the treadmill lands where it turns to.
  target.clear();
  const glm::mat4 treadmill = glm::rotate(glm::mat4(1.0f), glm::radians(90.0f), glm::vec3(0, 0, 1));
  const Projectile turned[] = {shot};
  pass.render(treadmill, turned);
  expect_drawn_at(target, glm::vec3(treadmill * glm::vec4(shot.position, 1.0f)), 0.75f);
}

TEST_F(EffectPassesGl, EnemyShotQuadFacesTheCameraAtItsShot) {
  EnemyProjectilePass pass(test::game_assets());
  test::EffectTarget target(kSize, camera_);
  struct Case {
    glm::vec3 velocity;  // along the screen, straight at the camera, and none
  };
  for (const Case& c : {Case{{1.0f, 0.0f, 0.0f}}, Case{{0.0f, 0.0f, 1.0f}}, Case{{0.0f, 0.0f, 0.0f}}}) {
    target.clear();
    EnemyProjectile live;
    live.position = {-0.3f, 0.2f, 0.5f};
    live.velocity = c.velocity;
    live.life = 2.0f;
    EnemyProjectile spent = live;
    spent.life = 0.0f;
    spent.position = {0.6f, 0.6f, 0.0f};
    const EnemyProjectile shots[] = {spent, live};
    pass.render(glm::mat4(1.0f), shots);
    // The head leads: allow the trailing stretch.
    expect_drawn_at(target, live.position, 3.0f);
  }
  // All spent: nothing uploaded, nothing drawn.
  target.clear();
  const std::int64_t capacity = pass.pool.instance_capacity;
  EnemyProjectile spent;
  const EnemyProjectile none[] = {spent};
  pass.render(glm::mat4(1.0f), none);
  EXPECT_EQ(test::pixel_stats(target.read(), kSize).lit, 0u);
  EXPECT_EQ(pass.pool.instance_capacity, capacity);
}

TEST_F(EffectPassesGl, RibbonRingIsLitAlongItsLineAndDarkInside) {
  RibbonPass pass(test::game_assets());
  test::EffectTarget target(kSize, camera_);
  Ribbon ring = make_hitbox_ring({0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 1.0f}, 0.8f, {0.3f, 1.8f, 2.2f});
  ring.wobble_amplitude = 0.0f;
  Ribbon edge_on = ring;  // a ring seen edge-on, its width axis through the camera
  for (int k = 0; k < 33; ++k) edge_on.points[k] = {0.0f, ring.points[k].y * 0.3f, ring.points[k].x * 0.3f - 0.2f};
  const Ribbon ribbons[] = {ring, edge_on};
  pass.render(ribbons);
  const std::vector<float> px = target.read();
  const test::PixelStats s = test::pixel_stats(px, kSize);
  EXPECT_TRUE(s.all_finite);
  EXPECT_GT(s.max_luma, 0.5f);
  EXPECT_NEAR(s.centroid.x, kSize / 2.0f, 1.0f);
  EXPECT_NEAR(s.centroid.y, kSize / 2.0f, 1.0f);
  auto luma_at = [&px](glm::vec2 p) {
    const std::size_t i = (static_cast<std::size_t>(p.y) * kSize + static_cast<std::size_t>(p.x)) * 4;
    return px[i] + px[i + 1] + px[i + 2];
  };
  EXPECT_GT(luma_at(camera_.pixel({0.8f, 0.0f, 0.0f}, kSize)), 0.3f);
  EXPECT_GT(luma_at(camera_.pixel({0.0f, -0.8f, 0.0f}, kSize)), 0.3f);
  EXPECT_EQ(luma_at(camera_.pixel({0.35f, 0.35f, 0.0f}, kSize)), 0.0f);
}

TEST_F(EffectPassesGl, ParticlesOfBothListsDrawAtTheirPositions) {
  ParticlePass pass(test::game_assets());
  test::EffectTarget target(kSize, camera_);
  Particle chip;
  chip.position = {0.5f, 0.0f, 0.0f};
  chip.velocity = {0.0f, 2.0f, 0.0f};
  chip.color = {0.62f, 0.56f, 0.49f};
  chip.life = 0.5f;
  chip.max_life = 1.0f;
  chip.size = 0.05f;
  chip.flag_b = 1;
  pass.render(glm::mat4(1.0f), std::span<const Particle>(&chip, 1));
  expect_drawn_at(target, chip.position, 2.0f);

  target.clear();
  Particle spark = chip;
  spark.flag_b = 0;
  spark.color = {3.8f, 1.6f, 0.3f};
  spark.position = {-0.4f, 0.4f, 0.0f};
  spark.velocity = {0.0f, 0.0f, 0.0f};
  pass.render(glm::mat4(1.0f), std::span<const Particle>(&spark, 1));
  expect_drawn_at(target, spark.position, 1.0f, 0.1f);  // a spark is thin: its light spreads over a pixel
}

TEST_F(EffectPassesGl, ShockwaveProgramBuildsAndNeedsItsStages) {
  ShockwavePass pass(test::game_assets());
  EXPECT_NE(pass.program.id, 0u);
  AssetStore empty;
  EXPECT_THROW(ShockwavePass{empty}, std::runtime_error);
}

// The screen marks draw into the window framebuffer; read back its back buffer.
std::vector<float> read_window(int w, int h) {
  std::vector<float> px(static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * 4);
  glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
  glReadBuffer(GL_BACK);
  glReadPixels(0, 0, w, h, GL_RGBA, GL_FLOAT, px.data());
  return px;
}

TEST_F(EffectPassesGl, ReticleAndPipsDrawInsideTheLetterbox) {
  ReticlePass reticle(test::game_assets());
  ThreatPipPass pips(test::game_assets());
  EXPECT_EQ(reticle.vertices.capacity(), kReticleVertexCount);
  test::EffectTarget target(kSize, camera_);  // only for its frame block
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  glViewport(0, 0, 320, 180);
  glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
  glClear(GL_COLOR_BUFFER_BIT);

  // The frame block's viewport size must match the letterbox: 64 x 64 at (10, 20).
  const FrameView view = camera_.frame_view(kSize);
  reticle.render(view, 10, 20, kSize, kSize, glm::vec3(0.0f, 0.0f, 0.0f));
  ASSERT_EQ(reticle.vertices.size(), kReticleVertexCount);
  std::vector<float> px = read_window(320, 180);
  auto lit = [&px](int x, int y) { return px[(static_cast<std::size_t>(y) * 320 + static_cast<std::size_t>(x)) * 4 + 1] > 0.5f; };
  // The dot at the letterbox centre (42, 52), nothing outside the letterbox.
  EXPECT_TRUE(lit(10 + 32, 20 + 32));
  EXPECT_FALSE(lit(10 + 32 + 5, 20 + 32));
  EXPECT_TRUE(lit(10 + 32 + 12, 20 + 32 + 10));  // a bracket bar
  for (int y = 0; y < 180; ++y) {
    for (int x = 0; x < 320; ++x) {
      if (x >= 10 && x < 10 + kSize && y >= 20 && y < 20 + kSize) continue;
      ASSERT_FALSE(lit(x, y)) << x << "," << y;
    }
  }

  // A threat off screen to the right gets a pip 64 to 76 pixels right of the
  // reticle centre; one well inside the screen gets none.
  const glm::vec3 threats[] = {{5.0f, 0.5f, 0.0f}, {0.1f, 0.1f, 2.0f}};
  test::EffectTarget wide_block(160, camera_);  // a frame block for a 160 x 160 letterbox
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  glClear(GL_COLOR_BUFFER_BIT);
  const FrameView wide = camera_.frame_view(160);
  pips.render(wide, 10, 10, 160, 160, glm::mat4(1.0f), glm::vec3(0.0f, 0.0f, 0.0f), threats);
  ASSERT_EQ(pips.vertices.size(), 3u);
  px = read_window(320, 180);
  auto red = [&px](int x, int y) { return px[(static_cast<std::size_t>(y) * 320 + static_cast<std::size_t>(x)) * 4] > 0.5f; };
  EXPECT_TRUE(red(10 + 80 + 68, 10 + 80));
  EXPECT_FALSE(red(10 + 80 - 68, 10 + 80));
  EXPECT_FALSE(red(10 + 80, 10 + 80));
}

TEST_F(EffectPassesGl, ZeroSizedLetterboxOrNoThreatsDrawNothing) {
  ReticlePass reticle(test::game_assets());
  ThreatPipPass pips(test::game_assets());
  const FrameView view = camera_.frame_view(kSize);
  const glm::vec3 threats[] = {{1.0f, 2.4f, 5.0f}};
  reticle.render(view, 0, 0, 0, 64, {});
  pips.render(view, 0, 0, 64, 0, glm::mat4(1.0f), {}, threats);
  pips.render(view, 0, 0, 64, 64, glm::mat4(1.0f), {}, {});
  EXPECT_TRUE(reticle.vertices.empty());
  EXPECT_TRUE(pips.vertices.empty());
  EXPECT_EQ(reticle.capacity, 0);
  EXPECT_EQ(pips.capacity, 0);
}

}  // namespace
}  // namespace zelvo
