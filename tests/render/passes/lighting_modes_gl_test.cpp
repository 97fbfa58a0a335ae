// The lighting modes on real bodies: "sun" lights with the sun alone, "full"
// adds the scene's point lights, "unlit" shows albedo and glow whatever the
// sun and the lights do.
#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "render/frame_view.h"
#include "render/passes/asteroid_pass.h"
#include "render/passes/body_scene.h"
#include "render/passes/enemy_body_pass.h"
#include "support/gl_test.h"

namespace zelvo {
namespace {

using test::BodyFrame;
using test::BodyScene;

constexpr int kSun = 0;
constexpr int kFull = 1;
constexpr int kUnlit = 2;

const glm::vec3 kCentre(0.0f, 2.48f, 0.0f);
const glm::vec3 kSunFront(0.3f, 1.0f, 0.4f);   // lights the side the camera sees
const glm::vec3 kSunBehind(0.0f, -1.0f, 0.0f);  // the camera sees the night side

// A red light between the camera and the body.
SceneLight red_light() {
  SceneLight light;
  light.position = kCentre + glm::vec3(0.1f, 0.3f, 0.2f);
  light.radius = 1.0f;
  light.color = {4.0f, 0.3f, 0.2f};
  light.intensity = 2.0f;
  return light;
}

class LightingModesGl : public test::BodySceneGl {
 protected:
  LightingModesGl() : BodySceneGl(120, 120) {}
  void SetUp() override {
    BodySceneGl::SetUp();
    if (HasFatalFailure()) return;
    scene_->set_camera({0.0f, 2.95f, 0.3f}, kCentre, {0.0f, 0.0f, -1.0f}, 40.0f);
    asteroids_ = std::make_unique<AsteroidPass>(scene_->store());
    enemies_ = std::make_unique<EnemyBodyPass>(scene_->store());
  }
  void TearDown() override {
    enemies_.reset();
    asteroids_.reset();
    BodySceneGl::TearDown();
  }

  struct Body {
    std::string name;
    int material = -1;  // an asteroid of this material, or -1 for an enemy
  };

  BodyFrame draw(const Body& body, int mode, glm::vec3 sun, bool light) {
    scene_->set_lighting_mode(mode);
    scene_->set_sun(sun);
    if (light) {
      scene_->set_point_light(red_light());
    } else {
      scene_->clear_point_lights();
    }
    scene_->begin();
    if (body.material >= 0) {
      Asteroid a;
      a.state = AsteroidState::Orbiting;
      a.shape = 1;
      a.material = static_cast<AsteroidMaterial>(body.material);
      a.radius = 0.16f;
      a.position = kCentre;
      AsteroidPool pool;
      pool.push_back(a);
      scene_->draw_asteroids(*asteroids_, pool);
    } else {
      EnemyRender e;
      e.archetype = EnemyArchetype::Driller;
      e.position = kCentre;
      e.hit_radius = 0.16f;
      e.color = {3.6f, 0.45f, 0.3f};
      enemies_->render(glm::mat4(1.0f), std::vector<EnemyRender>{e});
    }
    return scene_->read_back();
  }

  std::unique_ptr<AsteroidPass> asteroids_;
  std::unique_ptr<EnemyBodyPass> enemies_;
};

// Mean colour of the pixels the body covers.
glm::dvec3 mean_colour(const BodyFrame& f) { return BodyScene::coverage(f).mean; }

// Bit for bit: a term the mode leaves out must be exactly absent.
bool same(const BodyFrame& a, const BodyFrame& b) { return a.color == b.color; }

double luma(glm::dvec3 c) { return 0.2126 * c.r + 0.7152 * c.g + 0.0722 * c.b; }

TEST_F(LightingModesGl, EachModeDrawsTheLightItIsNamedFor) {
  for (const Body& body : {Body{"rock", 0}, Body{"gold", 1}, Body{"ice", 2}, Body{"enemy", -1}}) {
    SCOPED_TRACE(body.name);
    const BodyFrame sun_dark = draw(body, kSun, kSunFront, false);
    ASSERT_TRUE(sun_dark.all_finite());
    ASSERT_GT(mean_colour(sun_dark).r, 0.0) << "the body is in view";

    // Sun: the sun's side decides the picture, a point light changes nothing.
    EXPECT_TRUE(same(draw(body, kSun, kSunFront, true), sun_dark));
    EXPECT_FALSE(same(draw(body, kSun, kSunBehind, false), sun_dark));

    // Full: the same sun, and the red light reddens the body.
    const BodyFrame full_dark = draw(body, kFull, kSunFront, false);
    EXPECT_TRUE(same(full_dark, sun_dark)) << "without a light, full is the sun alone";
    const glm::dvec3 lit = mean_colour(draw(body, kFull, kSunFront, true));
    const glm::dvec3 unlit_by_light = mean_colour(full_dark);
    EXPECT_GT(lit.r, unlit_by_light.r * 1.1 + 0.005) << "the point light shows";
    EXPECT_LT(lit.g - unlit_by_light.g, lit.r - unlit_by_light.r) << "in its own colour";

    // Unlit: neither the sun nor the light matters, and the body is not black.
    const BodyFrame unlit = draw(body, kUnlit, kSunFront, false);
    ASSERT_TRUE(unlit.all_finite());
    EXPECT_TRUE(same(draw(body, kUnlit, kSunBehind, false), unlit));
    EXPECT_TRUE(same(draw(body, kUnlit, kSunFront, true), unlit));
    EXPECT_FALSE(same(unlit, sun_dark));
    EXPECT_GT(luma(mean_colour(unlit)), 0.01);
  }
}

// Rock shows its albedo unlit: brighter than its night side, steadier than
// its sunlit side (no terminator, no highlight).
TEST_F(LightingModesGl, UnlitRockShowsItsAlbedoEvenly) {
  const Body rock{"rock", 0};
  const double night = luma(mean_colour(draw(rock, kSun, kSunBehind, false)));
  const BodyFrame unlit = draw(rock, kUnlit, kSunBehind, false);
  EXPECT_GT(luma(mean_colour(unlit)), 2.0 * night);
  // Spread of the covered pixels' brightness, against the sunlit picture's.
  const auto spread = [](const BodyFrame& f) {
    std::vector<double> l;
    for (int y = 0; y < f.height; ++y)
      for (int x = 0; x < f.width; ++x)
        if (BodyScene::covered(f, {x, y})) l.push_back(luma(glm::dvec3(f.color_at({x, y}))));
    std::sort(l.begin(), l.end());
    return l.empty() ? 0.0 : l[l.size() * 9 / 10] / std::max(l[l.size() / 10], 1e-6);
  };
  EXPECT_LT(spread(unlit), spread(draw(rock, kSun, {1.0f, 0.2f, 0.0f}, false)));
}

}  // namespace
}  // namespace zelvo
