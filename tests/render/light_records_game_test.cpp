#include "render/light_records.h"

#include <cmath>
#include <limits>

#include <glm/gtc/matrix_transform.hpp>
#include <gtest/gtest.h>

#include "render/scene_span.h"

namespace zelvo {
namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

TEST(LightRecords, ClampsRadiusAndIntensityIncludingNaN) {
  const struct {
    float radius, intensity;
    float want_radius, want_intensity;
  } cases[] = {
      {2.0f, 1.5f, 2.0f, 1.5f},        // untouched
      {0.0f, 1.0f, 0.001f, 1.0f},      // zero radius
      {-3.0f, 1.0f, 0.001f, 1.0f},     // negative radius
      {0.0005f, 1.0f, 0.001f, 1.0f},   // below the minimum
      {0.001f, 0.0f, 0.001f, 0.0f},    // exactly the minimum; dark light
      {kNaN, 1.0f, 0.001f, 1.0f},      // NaN radius
      {1.0f, -2.0f, 1.0f, 0.0f},       // negative intensity
      {1.0f, kNaN, 1.0f, 0.0f},        // NaN intensity
      {kNaN, kNaN, 0.001f, 0.0f},
      {-kInf, -kInf, 0.001f, 0.0f},
  };
  for (const auto& c : cases) {
    SceneLight in;
    in.position = glm::vec3(1, 2, 3);
    in.color = glm::vec3(3.0f, 0.6f, 0.4f);
    in.radius = c.radius;
    in.intensity = c.intensity;
    const SceneLight out = clamp_scene_light(in);
    EXPECT_EQ(out.radius, c.want_radius) << c.radius << " " << c.intensity;
    EXPECT_EQ(out.intensity, c.want_intensity) << c.radius << " " << c.intensity;
    EXPECT_EQ(out.position, in.position);
    EXPECT_EQ(out.color, in.color);
  }
}

TEST(LightRecords, ViewSphereIsTheViewSpaceCentreAndRadius) {
  const glm::mat4 view = glm::lookAt(glm::vec3(0, 0, 5), glm::vec3(0), glm::vec3(0, 1, 0));
  SceneLight l;
  l.position = glm::vec3(1, 2, 0);
  l.radius = 0.75f;
  EXPECT_EQ(light_view_sphere(view, l), glm::vec4(1, 2, -5, 0.75f));
}

TEST(LightRecords, ClusterSliceIsClampedToTheGrid) {
  const struct {
    float depth;
    int slice;
  } cases[] = {
      {0.05f, 0},          // near plane: the formula gives -1 in float
      {0.0f, 0},           // log(0) is -inf
      {-1.0f, 0},          // behind the camera: log is NaN
      {kNaN, 0},
      {2.3f, 12},          // just past the middle boundary 2.236
      {2.2f, 11},
      {99.9f, 23},
      {100.0f, 23},        // far plane: the formula gives 24
      {5000.0f, 23},
      {kInf, 23},
  };
  for (const auto& c : cases) EXPECT_EQ(cluster_slice(c.depth), c.slice) << c.depth;
}

TEST(LightRecords, ClusterIndexClampsTilesAndSlices) {
  const glm::vec2 size(1280.0f, 720.0f);
  const struct {
    glm::vec2 frag;
    float depth;
    int index;
  } cases[] = {
      {{0.5f, 0.5f}, 0.05f, 0},
      {{1279.5f, 719.5f}, 100.0f, 39 + 40 * (22 + 23 * 23)},
      {{-10.0f, -10.0f}, 1.0f, 40 * 23 * cluster_slice(1.0f)},
      {{5000.0f, 5000.0f}, 0.05f, 39 + 40 * 22},
      {{32.5f, 31.5f}, 0.05f, 1 + 40 * 1},  // tiles are 32 x 31.3 pixels
  };
  for (const auto& c : cases) {
    EXPECT_EQ(cluster_index(c.frag, size, c.depth), c.index) << c.frag.x << "," << c.frag.y;
  }
  EXPECT_LT(cluster_index({1e9f, 1e9f}, size, 1e9f), kClusterCount);
  EXPECT_EQ(cluster_index({kNaN, kNaN}, size, kNaN), 0);
}

TEST(SceneSpan, ConvertsViewsAndRefusesNullData) {
  const int values[] = {4, 5, 6};
  const SceneView<int> full{values, 3};
  const std::span<const int> s = scene_span(full);
  ASSERT_EQ(s.size(), 3u);
  EXPECT_EQ(s.data(), values);
  EXPECT_TRUE(scene_span(SceneView<int>{}).empty());
  // A view that claims records but has no data would be a walk off null.
  EXPECT_TRUE(scene_span(SceneView<int>{nullptr, 12}).empty());
  EXPECT_TRUE(scene_span(SceneView<int>{values, 0}).empty());
}

}  // namespace
}  // namespace zelvo
