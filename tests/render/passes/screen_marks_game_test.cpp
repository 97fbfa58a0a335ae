#include "render/passes/screen_marks.h"

#include <cmath>
#include <limits>
#include <vector>

#include <gtest/gtest.h>

namespace zelvo {
namespace {

constexpr float kDeg = 3.14159265f / 180.0f;

// A camera at the planet's centre looking up +Y with a 90 degree view:
// clip = (x, z, 0, y). A point on the orbit shell at angle a from the ship
// lands at |tan a| from the screen's centre, and below the equator it is
// behind the camera.
glm::mat4 up_looking_view_proj() {
  glm::mat4 m(0.0f);
  m[0][0] = 1.0f;  // x -> clip x
  m[2][1] = 1.0f;  // z -> clip y
  m[1][3] = 1.0f;  // y -> clip w
  return m;
}

ThreatPipCamera camera() {
  ThreatPipCamera c;
  c.view_proj = up_looking_view_proj();
  c.width = 200;
  c.height = 100;
  return c;
}

const glm::vec3 kAim{0.0f, 2.48f, 0.0f};  // the screen's centre, pixel (100, 50)

// A threat on the orbit shell at `degrees` from the ship toward +X (or +Z).
glm::vec3 on_shell(float degrees, bool toward_z = false) {
  const float a = degrees * kDeg;
  return toward_z ? glm::vec3(0.0f, 2.48f * std::cos(a), 2.48f * std::sin(a))
                  : glm::vec3(2.48f * std::sin(a), 2.48f * std::cos(a), 0.0f);
}

ThreatPipSelection select(std::vector<glm::vec3> threats, const ThreatPipCamera& cam = camera()) {
  return select_threat_pips(cam, glm::mat4(1.0f), kAim, threats);
}

TEST(PulledAim, MovesTowardTheCentreByOneHundredth) {
  struct Case {
    glm::vec3 aim;
    glm::vec3 pulled;
  };
  const Case cases[] = {
      {{0.0f, 2.48f, 0.0f}, {0.0f, 2.47f, 0.0f}},
      {{0.0f, 0.0f, -1.0f}, {0.0f, 0.0f, -0.99f}},
      {{0.005f, 0.0f, 0.0f}, {0.0f, 0.0f, 0.0f}},       // never through the centre
      {{0.00005f, 0.0f, 0.0f}, {0.00005f, 0.0f, 0.0f}},  // at the centre: unpulled
      {{0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 0.0f}},
  };
  for (const Case& c : cases) {
    const glm::vec3 p = pulled_aim(c.aim);
    EXPECT_NEAR(glm::length(p - c.pulled), 0.0f, 1e-6f) << c.aim.x << " " << c.aim.y << " " << c.aim.z;
  }
}

TEST(Reticle, FourBracketsAndADotAroundTheAimPoint) {
  std::vector<ScreenVertex> v;
  ASSERT_TRUE(build_reticle_vertices(up_looking_view_proj(), 200, 100, kAim, v));
  ASSERT_EQ(v.size(), kReticleVertexCount);
  // Brackets reach 10 + 7 pixels out from (100, 50) along both axes.
  glm::vec2 lo(1e9f), hi(-1e9f);
  for (std::size_t i = 0; i < 48; ++i) {
    lo = glm::min(lo, v[i].pos);
    hi = glm::max(hi, v[i].pos);
    EXPECT_EQ(v[i].color, glm::vec4(0.85f, 0.92f, 1.0f, 0.95f));
  }
  EXPECT_NEAR(lo.x, 83.0f, 1e-4f);
  EXPECT_NEAR(hi.x, 117.0f, 1e-4f);
  EXPECT_NEAR(lo.y, 33.0f, 1e-4f);
  EXPECT_NEAR(hi.y, 67.0f, 1e-4f);
  // The top-left bracket: its horizontal bar, then its vertical bar.
  EXPECT_EQ(v[0].pos, glm::vec2(90.0f, 39.0f));
  EXPECT_EQ(v[2].pos, glm::vec2(83.0f, 41.0f));
  EXPECT_EQ(v[6].pos, glm::vec2(89.0f, 39.0f));
  EXPECT_EQ(v[8].pos, glm::vec2(91.0f, 33.0f));
  // Nothing is drawn in the 9-pixel gap around the centre but the dot.
  for (std::size_t i = 0; i < 48; ++i) {
    EXPECT_GE(std::max(std::fabs(v[i].pos.x - 100.0f), std::fabs(v[i].pos.y - 50.0f)), 9.0f);
  }
  for (std::size_t i = 48; i < 54; ++i) {
    EXPECT_EQ(v[i].color, glm::vec4(1.0f));
    EXPECT_EQ(std::fabs(v[i].pos.x - 100.0f), 1.5f);
    EXPECT_EQ(std::fabs(v[i].pos.y - 50.0f), 1.5f);
  }
}

TEST(Reticle, NothingForAnEmptyLetterboxOrAnAimBehindTheCamera) {
  struct Case {
    int w, h;
    glm::vec3 aim;
  };
  const Case cases[] = {
      {0, 100, kAim}, {200, 0, kAim}, {-5, 100, kAim}, {200, 100, {0.0f, -2.48f, 0.0f}},
      {200, 100, {1.0f, 0.0f, 0.0f}},  // on the camera plane: w = 0
  };
  for (const Case& c : cases) {
    std::vector<ScreenVertex> v(3);
    EXPECT_FALSE(build_reticle_vertices(up_looking_view_proj(), c.w, c.h, c.aim, v));
    EXPECT_EQ(v.size(), 3u);  // left alone
    EXPECT_TRUE(select_threat_pips({up_looking_view_proj(), {}, {}, c.w, c.h}, glm::mat4(1.0f), c.aim,
                                   std::vector<glm::vec3>{on_shell(60.0f)})
                    .count == 0);
  }
}

TEST(ThreatPips, AlphaByVisibility) {
  ThreatPipCamera hidden_cam = camera();
  // A camera far below the planet, looking up through it.
  hidden_cam.eye = {0.0f, -10.0f, 0.0f};
  hidden_cam.occlusion.dir_to_center = {0.0f, 1.0f, 0.0f};
  hidden_cam.occlusion.distance = 10.0f;
  hidden_cam.occlusion.cone_threshold = std::sqrt(1.0f - 0.16f * 0.16f) + 0.002f * 0.16f;
  hidden_cam.occlusion.camera_outside = true;
  ThreatPipCamera inside_cam = hidden_cam;
  inside_cam.occlusion.camera_outside = false;

  struct Case {
    const char* what;
    glm::vec3 threat;
    const ThreatPipCamera* cam;
    float alpha;  // negative: no pip
  };
  const float edge = std::atan(0.85f) / kDeg;  // m = 0.85
  const Case cases[] = {
      {"well inside the screen", on_shell(30.0f), nullptr, -1.0f},
      {"just inside the fade-in", on_shell(std::atan(0.71f) / kDeg), nullptr, -1.0f},
      {"near the edge", on_shell(edge), nullptr, 0.5f},
      {"near the top edge", on_shell(edge, true), nullptr, 0.5f},
      {"off screen", on_shell(60.0f), nullptr, 1.0f},
      {"behind the camera", on_shell(120.0f), nullptr, 1.0f},
      {"hidden by the planet", on_shell(7.0f), &hidden_cam, 1.0f},
      {"camera inside the planet", on_shell(7.0f), &inside_cam, -1.0f},
      {"straight above the ship", {0.0f, 5.0f, 0.0f}, nullptr, -1.0f},
      {"straight below", {0.0f, -2.0f, 0.0f}, nullptr, -1.0f},
      {"at the centre", {0.0f, 0.0f, 0.0f}, nullptr, -1.0f},
      {"not a number", {std::numeric_limits<float>::quiet_NaN(), 1.0f, 0.0f}, nullptr, -1.0f},
      {"infinitely far", {std::numeric_limits<float>::infinity(), 1.0f, 0.0f}, nullptr, -1.0f},
  };
  for (const Case& c : cases) {
    const ThreatPipSelection s = select({c.threat}, c.cam != nullptr ? *c.cam : camera());
    if (c.alpha < 0.0f) {
      EXPECT_EQ(s.count, 0u) << c.what;
      continue;
    }
    ASSERT_EQ(s.count, 1u) << c.what;
    EXPECT_NEAR(s.pips[0].alpha, c.alpha, 1e-4f) << c.what;
  }
}

TEST(ThreatPips, PointFromTheReticleTowardTheThreatAlongTheShell) {
  struct Case {
    glm::vec3 threat;
    glm::vec2 direction;
  };
  const Case cases[] = {
      {on_shell(60.0f), {1.0f, 0.0f}},
      {on_shell(-60.0f), {-1.0f, 0.0f}},
      {on_shell(60.0f, true), {0.0f, -1.0f}},  // +Z is up on this screen
      {on_shell(150.0f, true), {0.0f, -1.0f}},
      {1.3f * on_shell(-100.0f, true), {0.0f, 1.0f}},
  };
  for (const Case& c : cases) {
    const ThreatPipSelection s = select({c.threat});
    ASSERT_EQ(s.count, 1u);
    EXPECT_NEAR(glm::length(s.pips[0].direction - c.direction), 0.0f, 1e-5f);
    EXPECT_NEAR(s.centre.x, 100.0f, 1e-4f);
    EXPECT_NEAR(s.centre.y, 50.0f, 1e-4f);
  }
}

TEST(ThreatPips, DistanceAndUrgency) {
  struct Case {
    glm::vec3 threat;
    float distance;
    float urgency;
  };
  const Case cases[] = {
      {on_shell(60.0f), 2.48f * 60.0f * kDeg, (4.0f - 2.48f * 60.0f * kDeg) / 3.6f},
      {on_shell(100.0f), 2.48f * 100.0f * kDeg, 0.0f},
      // Off the shell: the height counts too.
      {(3.48f / 2.48f) * on_shell(90.0f), std::sqrt(std::pow(2.48f * 90.0f * kDeg, 2.0f) + 1.0f), 0.0f},
  };
  for (const Case& c : cases) {
    const ThreatPipSelection s = select({c.threat});
    ASSERT_EQ(s.count, 1u);
    EXPECT_NEAR(s.pips[0].distance, c.distance, 1e-4f);
    EXPECT_NEAR(s.pips[0].urgency, c.urgency, 1e-4f);
  }
  EXPECT_EQ(threat_pip_color(1.0f, 1.0f), glm::vec4(0.95f, 0.18f, 0.18f, 1.0f));
  EXPECT_EQ(threat_pip_color(0.0f, 0.5f), glm::vec4(0.95f, 0.85f, 0.2f, 0.5f));
}

// Directions tell the chosen threats apart: slot k of `expected_degrees`
// holds the threat at that angle (negative: toward -X).
void expect_slots(const ThreatPipSelection& s, std::vector<float> expected_degrees) {
  ASSERT_EQ(s.count, expected_degrees.size());
  for (std::size_t i = 0; i < s.count; ++i) {
    EXPECT_NEAR(s.pips[i].distance, 2.48f * std::fabs(expected_degrees[i]) * kDeg, 1e-4f) << "slot " << i;
    EXPECT_EQ(s.pips[i].direction.x > 0.0f, expected_degrees[i] > 0.0f) << "slot " << i;
  }
}

TEST(ThreatPips, SixNearestKeepTheirSlots) {
  // The seventh is nearer than the farthest kept one and takes its slot.
  expect_slots(select({on_shell(100), on_shell(50), on_shell(90), on_shell(60), on_shell(80),
                       on_shell(70), on_shell(55)}),
               {55, 50, 90, 60, 80, 70});
  // A farther seventh changes nothing.
  expect_slots(select({on_shell(100), on_shell(50), on_shell(90), on_shell(60), on_shell(80),
                       on_shell(70), on_shell(110)}),
               {100, 50, 90, 60, 80, 70});
  // Equal distances competing for the last slot: the earlier one keeps it.
  expect_slots(select({on_shell(50), on_shell(60), on_shell(70), on_shell(80), on_shell(90),
                       on_shell(100), on_shell(95), on_shell(-95)}),
               {50, 60, 70, 80, 90, 95});
  // Two slots share the largest distance: the first of them is replaced.
  expect_slots(select({on_shell(90), on_shell(-90), on_shell(50), on_shell(60), on_shell(70),
                       on_shell(80), on_shell(55)}),
               {55, -90, 50, 60, 70, 80});
}

TEST(ThreatPips, OneArrowheadPerPipOutsideTheReticle) {
  const ThreatPipSelection s = select({on_shell(60.0f), on_shell(100.0f, true)});
  ASSERT_EQ(s.count, 2u);
  std::vector<ScreenVertex> v(1);
  build_threat_pip_vertices(s, v);
  ASSERT_EQ(v.size(), 6u);
  EXPECT_NEAR(glm::length(v[0].pos - glm::vec2(176.0f, 50.0f)), 0.0f, 1e-3f);
  EXPECT_NEAR(glm::length(v[1].pos - glm::vec2(164.0f, 55.0f)), 0.0f, 1e-3f);
  EXPECT_NEAR(glm::length(v[2].pos - glm::vec2(164.0f, 45.0f)), 0.0f, 1e-3f);
  EXPECT_NEAR(glm::length(v[3].pos - glm::vec2(100.0f, -26.0f)), 0.0f, 1e-3f);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(v[i].color, threat_pip_color(s.pips[0].urgency, 1.0f));
  EXPECT_EQ(v[3].color, glm::vec4(0.95f, 0.85f, 0.2f, 1.0f));

  build_threat_pip_vertices(ThreatPipSelection{}, v);
  EXPECT_TRUE(v.empty());
}

}  // namespace
}  // namespace zelvo
