// The frame's CPU side: which lights are uploaded and where labels go.

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include <glm/gtc/matrix_transform.hpp>
#include <gtest/gtest.h>

#include "render/frame_view.h"
#include "render/renderer_frame.h"
#include "support/log_capture.h"

namespace zelvo {
namespace {

using test::LogCapture;

// Only x, radius and intensity vary; the fixed height and colour let tests check that they pass
// through unchanged.
SceneLight light(float x, float radius, float intensity) {
  SceneLight l;
  l.position = {x, 2.5f, 0.0f};
  l.radius = radius;
  l.color = {1.0f, 0.5f, 0.25f};
  l.intensity = intensity;
  return l;
}

// Each light's x equals its index, so a test can tell from a position which lights were kept.
std::vector<SceneLight> numbered_lights(int n) {
  std::vector<SceneLight> out;
  for (int i = 0; i < n; ++i) out.push_back(light(static_cast<float>(i), 1.0f, 1.0f));
  return out;
}

int count_cap_warnings(const LogCapture& log) {
  int n = 0;
  for (const std::string& line : log.lines()) {
    if (line.find("renderer light cap reached") != std::string::npos) ++n;
  }
  return n;
}

TEST(GatherFrameLights, ClampsRadiusAndIntensityIncludingNan) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // Covers values below the minimum, NaN in both fields, and values already in range. NaN compares
  // false with everything, so the clamp has to send it to the lower bound deliberately.
  const std::vector<SceneLight> scene = {light(0, 0.0f, -2.0f), light(1, nan, nan),
                                         light(2, 0.5f, 3.0f)};
  std::vector<SceneLight> out;
  // Far enough before time 0 that a cap warning would be due at once.
  float last = -10.0f;
  EXPECT_EQ(gather_frame_lights(scene, {}, 0.0f, last, out), 3u);
  ASSERT_EQ(out.size(), 3u);
  EXPECT_EQ(out[0].radius, 0.001f);
  EXPECT_EQ(out[0].intensity, 0.0f);
  EXPECT_EQ(out[1].radius, 0.001f);
  EXPECT_EQ(out[1].intensity, 0.0f);
  EXPECT_EQ(out[2].radius, 0.5f);
  EXPECT_EQ(out[2].intensity, 3.0f);
  EXPECT_EQ(out[2].position, scene[2].position);
  EXPECT_EQ(out[2].color, scene[2].color);
}

TEST(GatherFrameLights, CapsAt256AndWarnsAtMostOncePerSecond) {
  const std::vector<SceneLight> scene = numbered_lights(300);
  std::vector<SceneLight> out;
  float last = -10.0f;
  LogCapture log;
  // The return value counts the sources, 300, while the output holds only the 256 that were kept.
  EXPECT_EQ(gather_frame_lights(scene, {}, 5.0f, last, out), 300u);
  ASSERT_EQ(out.size(), 256u);
  EXPECT_EQ(out.back().position.x, 255.0f);  // the first 256 in scene order
  EXPECT_TRUE(log.contains("warning|renderer light cap reached (300 sources -> 256 uploaded)"))
      << log.text();
  EXPECT_EQ(last, 5.0f);
  // Only 0.9 after the last warning, so nothing is logged.
  gather_frame_lights(scene, {}, 5.9f, last, out);
  EXPECT_EQ(count_cap_warnings(log), 1);
  // Exactly 1.0 after the warning at 5.0 is enough. Had the quiet call at 5.9 moved the timer,
  // this one would have stayed silent.
  gather_frame_lights(scene, {}, 6.0f, last, out);
  EXPECT_EQ(count_cap_warnings(log), 2);
  EXPECT_EQ(last, 6.0f);
}

TEST(GatherFrameLights, CapTimerAdvancesEvenWhenWarningsAreFiltered) {
  const std::vector<SceneLight> scene = numbered_lights(257);
  std::vector<SceneLight> out;
  float last = -10.0f;
  // The capture level drops warnings, yet the timer must still move to 3.0, so it cannot depend on
  // a line being written.
  LogCapture log(spdlog::level::err);
  gather_frame_lights(scene, {}, 3.0f, last, out);
  EXPECT_EQ(last, 3.0f);
  EXPECT_EQ(count_cap_warnings(log), 0);
}

TEST(GatherFrameLights, ExactlyTheCapDoesNotWarn) {
  const std::vector<SceneLight> scene = numbered_lights(256);
  std::vector<SceneLight> out;
  float last = -10.0f;
  LogCapture log;
  gather_frame_lights(scene, {}, 0.0f, last, out);
  EXPECT_EQ(out.size(), 256u);
  EXPECT_EQ(count_cap_warnings(log), 0);
  // An untouched timer shows that the warning path was not entered at exactly 256 lights.
  EXPECT_EQ(last, -10.0f);
}

struct IsolateCase {
  int scene_lights;
  // Index of the single light to keep; -1 selects none and leaves the list whole.
  int isolate;
  std::size_t expected_count;
  // Equals the index of the first surviving light, because numbered_lights uses the index as x.
  float expected_first_x;
};

class GatherIsolate : public ::testing::TestWithParam<IsolateCase> {};

TEST_P(GatherIsolate, KeepsOnlyAnIndexInRange) {
  const IsolateCase& c = GetParam();
  const std::vector<SceneLight> scene = numbered_lights(c.scene_lights);
  std::vector<SceneLight> out;
  float last = -10.0f;
  LightSelection sel;
  sel.light_isolate = c.isolate;
  gather_frame_lights(scene, sel, 0.0f, last, out);
  // Stops the test on a wrong count before front() is read, which would be undefined on an empty
  // vector.
  ASSERT_EQ(out.size(), c.expected_count);
  EXPECT_EQ(out.front().position.x, c.expected_first_x);
}

// The index is checked against the lights kept after the cap, not against the sources: of 300
// lights, 255 is the last that can be isolated.
INSTANTIATE_TEST_SUITE_P(Cases, GatherIsolate,
                         ::testing::Values(IsolateCase{300, 10, 1, 10.0f},
                                           IsolateCase{300, 255, 1, 255.0f},
                                           // Beyond what was kept: everything stays.
                                           IsolateCase{300, 256, 256, 0.0f},
                                           IsolateCase{300, 300, 256, 0.0f},
                                           IsolateCase{5, -1, 5, 0.0f},
                                           IsolateCase{5, 4, 1, 4.0f}),
                         [](const ::testing::TestParamInfo<IsolateCase>& case_info) {
                           const IsolateCase& c = case_info.param;
                           // Test names allow only letters, digits and underscores, so a negative
                           // index is spelled "none", as in lights5_isolatenone.
                           return "lights" + std::to_string(c.scene_lights) + "_isolate" +
                                  (c.isolate < 0 ? std::string("none") : std::to_string(c.isolate));
                         });

TEST(GatherFrameLights, DevLightsOnlyWithoutSceneLights) {
  std::vector<SceneLight> out;
  float last = -10.0f;
  LightSelection sel;
  sel.dev_lights = true;
  EXPECT_EQ(gather_frame_lights({}, sel, 0.0f, last, out), 3u);
  ASSERT_EQ(out.size(), 3u);
  // At time 0 the first light sits at angle 0 on a circle of radius 1.1 around the vertical axis.
  EXPECT_NEAR(out[0].position.x, 1.1f, 1e-6f);
  EXPECT_EQ(out[0].position.y, 2.73f);
  EXPECT_NEAR(out[0].position.z, 0.0f, 1e-6f);
  // 2.094 is about a third of a full turn, the spacing between the first two lights.
  EXPECT_NEAR(out[1].position.x, 1.1f * std::cos(2.094f), 1e-6f);
  EXPECT_EQ(out[0].color, glm::vec3(3.0f, 0.6f, 0.4f));
  EXPECT_EQ(out[1].color, glm::vec3(0.4f, 3.0f, 0.7f));
  EXPECT_EQ(out[2].color, glm::vec3(0.5f, 0.7f, 3.2f));
  for (const SceneLight& l : out) {
    EXPECT_EQ(l.radius, 2.0f);
    EXPECT_EQ(l.intensity, 1.0f);
  }
  // They circle: at t = 1 the first sits at angle 0.6.
  gather_frame_lights({}, sel, 1.0f, last, out);
  EXPECT_NEAR(out[0].position.x, 1.1f * std::cos(0.6f), 1e-6f);
  EXPECT_NEAR(out[0].position.z, 1.1f * std::sin(0.6f), 1e-6f);

  // A single scene light is enough to suppress all three dev lights, even with the flag still set.
  const std::vector<SceneLight> scene = numbered_lights(1);
  gather_frame_lights(scene, sel, 0.0f, last, out);
  EXPECT_EQ(out.size(), 1u);
}

TEST(GatherFrameLights, LightsOffUploadsNothing) {
  const std::vector<SceneLight> scene = numbered_lights(300);
  // Starts with stale lights, so an empty result proves that the output is cleared and not merely
  // left alone.
  std::vector<SceneLight> out = numbered_lights(4);
  float last = -10.0f;
  LightSelection sel;
  sel.lights_off = true;
  // Set together with lights_off to show that switching lights off wins. The 300 sources are not
  // counted either, so no cap warning appears.
  sel.dev_lights = true;
  LogCapture log;
  EXPECT_EQ(gather_frame_lights(scene, sel, 0.0f, last, out), 0u);
  EXPECT_TRUE(out.empty());
  EXPECT_EQ(count_cap_warnings(log), 0);
}

TEST(MakeLightSpheres, ViewSpaceCentreAndRadius) {
  const std::vector<SceneLight> lights = {light(1.0f, 0.75f, 1.0f)};
  const glm::mat4 view = glm::translate(glm::mat4(1.0f), glm::vec3(0.0f, 0.0f, -4.0f));
  // Holds a leftover entry that must be replaced, not appended to.
  std::vector<glm::vec4> spheres = {glm::vec4(9.0f)};
  make_light_spheres(lights, view, spheres);
  ASSERT_EQ(spheres.size(), 1u);
  // The view moves z by -4, so (1, 2.5, 0) becomes (1, 2.5, -4); the radius travels unchanged in
  // w.
  EXPECT_EQ(spheres[0], glm::vec4(1.0f, 2.5f, -4.0f, 0.75f));
}

// A chase-camera frame looking at the ship over the planet.
FloaterFrame chase_frame() {
  // The viewport size is given twice, here for the projection and below for the pixel layout. Both
  // must agree, or the expected pixel positions no longer hold.
  FrameViewSettings s;
  s.viewport_width = 1280;
  s.viewport_height = 720;
  const FrameView view = make_frame_view(s, 0.0f, 0.0f, glm::vec3(0.0f));
  FloaterFrame f;
  f.eye = view.eye;
  f.view_proj = view.view_proj;
  f.viewport_width = 1280.0f;
  f.viewport_height = 720.0f;
  f.line_height = 18.0f;
  return f;
}

PopupText popup(glm::vec3 position, float age, const char* text) {
  PopupText p;
  p.position = position;
  p.age = age;
  p.color = {1.0f, 0.8f, 0.2f};
  // Copies at most one byte less than the field holds, so longer text is cut, and shorter text is
  // padded with zeros over that span.
  std::strncpy(p.text, text, sizeof(p.text) - 1);
  return p;
}

TEST(LayoutFloaterTexts, PlacesRisesAndFades) {
  const FloaterFrame frame = chase_frame();
  // The ship's own position projects to a known pixel; measure 10 px per byte.
  const std::vector<PopupText> popups = {popup({0.0f, 2.48f, 0.0f}, 0.0f, "+100"),
                                         popup({0.0f, 2.48f, 0.0f}, 1.2f, "+5")};
  std::vector<TextDraw> out;
  layout_floater_texts(popups, frame,
                       [](std::string_view t) { return 10.0f * static_cast<float>(t.size()); },
                       out);
  ASSERT_EQ(out.size(), 2u);
  // Repeats the projection by hand: clip coordinates divided by w, then scaled to pixels, with y
  // flipped because pixel rows count downwards.
  const glm::vec4 c = frame.view_proj * glm::vec4(0.0f, 2.48f, 0.0f, 1.0f);
  const float px = (c.x / c.w + 1.0f) * 0.5f * 1280.0f;
  const float py = (1.0f - c.y / c.w) * 0.5f * 720.0f;
  EXPECT_EQ(out[0].text, "+100");
  // "+100" is four bytes, 40 px wide by the measuring function above, so centring moves it left by
  // 20.
  EXPECT_FLOAT_EQ(out[0].pos.x, px - 20.0f);
  // The text is raised by one line height, 18 px, above the projected point.
  EXPECT_FLOAT_EQ(out[0].pos.y, py - 18.0f);
  EXPECT_EQ(out[0].color.a, 1.0f);
  EXPECT_EQ(out[0].size, TextSize::Small);
  // At the end of its life: 28 px higher and faded out.
  EXPECT_FLOAT_EQ(out[1].pos.y, py - 18.0f - 28.0f);
  EXPECT_EQ(out[1].color.a, 0.0f);
}

TEST(LayoutFloaterTexts, SkipsHiddenBehindPlanetBehindCameraAndOffScreen) {
  const FloaterFrame frame = chase_frame();
  const std::vector<PopupText> popups = {
      popup({0.0f, -2.0f, 0.0f}, 0.0f, "behind planet"),
      popup({0.0f, 8.0f, 4.0f}, 0.0f, "behind camera"),
      popup({40.0f, 2.48f, 0.0f}, 0.0f, "far right"),
      popup({0.0f, 2.48f, 0.0f}, 0.0f, "seen"),
  };
  // The blank entry must be gone afterwards, so the size check also covers clearing the output.
  std::vector<TextDraw> out = {TextDraw{}};
  // Zero width keeps text measurement out of it; only the positions decide what is skipped.
  layout_floater_texts(popups, frame, [](std::string_view) { return 0.0f; }, out);
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0].text, "seen");
}

TEST(LayoutFloaterTexts, TextStopsAtItsTerminatorAndNeverRunsPastTheRecord) {
  const FloaterFrame frame = chase_frame();
  PopupText full = popup({0.0f, 2.48f, 0.0f}, 0.0f, "");
  // Fills the whole field, so only its size can end the text; reading on to a zero byte would
  // leave the record.
  std::memset(full.text, 'A', sizeof(full.text));  // no terminator at all
  std::vector<TextDraw> out;
  // A span over a single record avoids copying it into a vector.
  layout_floater_texts(std::span<const PopupText>(&full, 1), frame,
                       [](std::string_view) { return 0.0f; }, out);
  ASSERT_EQ(out.size(), 1u);
  // Each byte of the field must arrive, the last one included, with nothing after it.
  EXPECT_EQ(out[0].text, std::string(sizeof(full.text), 'A'));
}

}  // namespace
}  // namespace zelvo
