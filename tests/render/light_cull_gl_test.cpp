/*
 * Runs the light culling compute pass on a real GL context and reads its buffers back to the CPU.
 * The fixture plays the part of the frame: it fixes one camera, binds the uniform block and the
 * light buffers, and upload() fills them for a list of lights. A test then calls run() with the
 * same light count and compares the cluster records, the index lists and the statistics with each
 * other and with the cluster that cluster_of() computes for a point.
 */
#include "render/light_cull.h"

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "render/frame_view.h"
#include "render/gl_bindings.h"
#include "render/render_resources.h"
#include "support/baked_pak.h"
#include "support/gl_test.h"

namespace zelvo {
namespace {

using test::baked_store;

// The frame's side of culling: the uniform block and the two light buffers
// on their fixed bindings, filled for one camera and a list of lights.
class LightCullGl : public test::GlTest {
 protected:
  void SetUp() override {
    test::GlTest::SetUp();
    // A fatal failure in the base SetUp only returns from that function, so it has to be checked
    // here before any GL call is made.
    if (HasFatalFailure()) return;
    FrameViewSettings s;
    view = make_frame_view(s, 0.0f, 0.0f, glm::vec3(0.0f));
    // GL names only once the context exists.
    bufs = std::make_unique<Buffers>();
    // Binding by name once is enough: upload() later gives the same buffers new storage, and a
    // base binding covers whatever size the buffer has when it is used.
    glBindBufferBase(GL_UNIFORM_BUFFER, binding::kFrameUniforms, bufs->ubo.id);
    glBindBufferBase(GL_SHADER_STORAGE_BUFFER, binding::kLights, bufs->lights.id);
    glBindBufferBase(GL_SHADER_STORAGE_BUFFER, binding::kLightSpheres, bufs->spheres.id);
  }
  void TearDown() override {
    // The buffers must go before the base class tears down, since an owner can delete its name
    // only while its creating context is current. After an early return from SetUp the pointer is
    // null and this does nothing.
    bufs.reset();
    test::GlTest::TearDown();
  }

  void upload(const std::vector<SceneLight>& lights) {
    FrameUniformInputs in;
    in.light_count = static_cast<int>(lights.size());
    in.render_width = 1280;
    in.render_height = 720;
    const FrameUniforms u = make_frame_uniforms(view, in);
    glNamedBufferData(bufs->ubo.id, sizeof(u), &u, GL_DYNAMIC_DRAW);
    std::vector<glm::vec4> spheres;
    // Spheres are in view space and in the same order as the lights, so index i means the same
    // light in both buffers.
    for (const SceneLight& l : lights) spheres.push_back(light_view_sphere(view.view, l));
    stream_records(bufs->lights.id, light_cap, lights.data(), lights.size(), kLightRecordBytes);
    stream_records(bufs->spheres.id, sphere_cap, spheres.data(), spheres.size(), kLightSphereBytes);
  }

  // Reciprocals of the projection's diagonal, which turn an NDC coordinate into a view-space
  // offset per unit of depth.
  glm::vec2 inv_proj() const { return {1.0f / view.proj[0][0], 1.0f / view.proj[1][1]}; }

  // One pair per cluster: x is the number of indices listed, y the number of lights found to touch
  // it. The two differ only when a list overflows.
  std::vector<glm::uvec2> records(const LightCullPass& pass) const {
    std::vector<glm::uvec2> out(static_cast<std::size_t>(kClusterCount));
    glGetNamedBufferSubData(pass.clusters.id, 0, static_cast<GLsizeiptr>(kClusterBufferBytes), out.data());
    return out;
  }

  std::vector<std::uint32_t> list(const LightCullPass& pass, int cluster, std::uint32_t count) const {
    // Every cluster owns a fixed stretch of kMaxLightsPerCluster four-byte indices, so its list
    // starts at a multiple of that and needs no stored offset. With room for 256, cluster 3 starts
    // at byte 3072.
    std::vector<std::uint32_t> out(count);
    if (count == 0) return out;
    glGetNamedBufferSubData(pass.light_indices.id, static_cast<GLintptr>(cluster) * kMaxLightsPerCluster * 4,
                            static_cast<GLsizeiptr>(count * 4), out.data());
    return out;
  }

  // The cluster that the render-space point p falls in.
  int cluster_of(glm::vec3 p) const {
    // The point must lie in front of the camera for the divide by w to make sense. NDC runs from
    // -1 to 1, so the screen centre (0, 0) becomes pixel (640, 360) of 1280 x 720.
    const glm::vec4 c = view.view_proj * glm::vec4(p, 1.0f);
    const glm::vec2 ndc = glm::vec2(c) / c.w;
    const glm::vec2 frag = (ndc * 0.5f + 0.5f) * glm::vec2(1280.0f, 720.0f);
    // The view looks down -Z, so the sign is flipped to get a positive depth.
    const float depth = -(view.view * glm::vec4(p, 1.0f)).z;
    return cluster_index(frag, {1280.0f, 720.0f}, depth);
  }

  // Held through a pointer because the owners create their GL names on construction, which cannot
  // happen before SetUp has a context.
  struct Buffers {
    GlBuffer ubo;
    GlBuffer lights;
    GlBuffer spheres;
  };
  FrameView view;
  std::unique_ptr<Buffers> bufs;
  // Capacities start at 0, matching buffers without storage, and are kept across the uploads of
  // one test.
  std::int64_t light_cap = 0;
  std::int64_t sphere_cap = 0;
};

SceneLight light_at(glm::vec3 p, float radius) {
  SceneLight l;
  l.position = p;
  l.radius = radius;
  l.color = glm::vec3(1.0f);
  l.intensity = 1.0f;
  return l;
}

TEST_F(LightCullGl, KnownLightsLandInTheClustersTheyTouch) {
  LightCullPass pass(baked_store());
  const glm::vec3 ship(0.0f, kShipOrbitRadius, 0.0f);
  const glm::vec3 left = ship + glm::vec3(-0.8f, 0.0f, 0.0f);
  // Lights 0 and 2 overlap around the ship. Light 1 is 0.8 from light 0 while their radii add up
  // to 0.5, so the cluster on the left should list light 1 alone.
  const std::vector<SceneLight> lights = {light_at(ship, 0.3f), light_at(left, 0.2f),
                                          light_at(ship + glm::vec3(0.05f, 0, 0), 0.3f)};
  upload(lights);
  pass.run(3, inv_proj(), true);
  const ClusterStats stats = pass.read_stats();
  const std::vector<glm::uvec2> rec = records(pass);

  const int at_ship = cluster_of(ship);
  ASSERT_EQ(rec[static_cast<std::size_t>(at_ship)].x, 2u);
  EXPECT_EQ(list(pass, at_ship, 2), (std::vector<std::uint32_t>{0, 2}));
  const int at_left = cluster_of(left);
  ASSERT_EQ(rec[static_cast<std::size_t>(at_left)].x, 1u);
  EXPECT_EQ(list(pass, at_left, 1), (std::vector<std::uint32_t>{1}));
  // Nowhere near any light: the nearest slice in a screen corner.
  EXPECT_EQ(rec[0], glm::uvec2(0u));
  EXPECT_EQ(rec[static_cast<std::size_t>(kClusterCount - 1)], glm::uvec2(0u));

  // The statistics agree with the records.
  std::uint32_t listed = 0, most = 0, active = 0;
  // Recomputes on the CPU what the shader counted: listed indices from x, the fullest cluster and
  // the active ones from y.
  for (const glm::uvec2& r : rec) {
    EXPECT_EQ(r.x, r.y) << "no list overflows with three lights";
    listed += r.x;
    most = std::max(most, r.y);
    active += r.y > 0 ? 1u : 0u;
  }
  EXPECT_GT(active, 2u);
  EXPECT_EQ(stats.total_indices, listed);
  EXPECT_EQ(stats.max_per_cluster, most);
  EXPECT_EQ(stats.active_clusters, active);
  EXPECT_EQ(stats.overflow, 0u);
  EXPECT_EQ(most, 2u);

  // A second captured frame counts afresh instead of adding up.
  pass.run(3, inv_proj(), true);
  const ClusterStats again = pass.read_stats();
  EXPECT_EQ(again.total_indices, stats.total_indices);
  EXPECT_EQ(again.active_clusters, stats.active_clusters);
  EXPECT_EQ(again.max_per_cluster, stats.max_per_cluster);
}

TEST_F(LightCullGl, ACrowdedClusterListsEveryLightInSceneOrder) {
  LightCullPass pass(baked_store());
  const glm::vec3 ship(0.0f, kShipOrbitRadius, 0.0f);
  std::vector<SceneLight> lights;
  for (int i = 0; i < 256; ++i) {
    // Every other light sits behind the camera, touching nothing on screen.
    const bool behind = i % 2 == 1;
    lights.push_back(light_at(behind ? view.eye + glm::vec3(0.0f, 3.0f, 0.0f) : ship, 0.25f));
  }
  upload(lights);
  pass.run(256, inv_proj(), true);
  const int at_ship = cluster_of(ship);
  const glm::uvec2 rec = records(pass)[static_cast<std::size_t>(at_ship)];
  // Half of the 256 lights touch the cluster. That is below the list's capacity, so listed and
  // found are equal.
  ASSERT_EQ(rec, glm::uvec2(128u, 128u));
  const std::vector<std::uint32_t> got = list(pass, at_ship, 128);
  // The even indices in rising order, so entry 3 is light 6. Lists appended to by parallel
  // invocations in arbitrary order would fail here.
  for (std::uint32_t k = 0; k < 128; ++k) ASSERT_EQ(got[k], 2u * k) << k;
  EXPECT_EQ(pass.read_stats().max_per_cluster, 128u);
}

TEST_F(LightCullGl, NoLightsClearsTheClustersAndTheStatistics) {
  LightCullPass pass(baked_store());
  upload({light_at(glm::vec3(0.0f, kShipOrbitRadius, 0.0f), 1.0f)});
  pass.run(1, inv_proj(), true);
  // Proves that there was something to clear; otherwise the zeros below could come from buffers
  // that were never written.
  ASSERT_GT(pass.read_stats().active_clusters, 0u);

  upload({});
  pass.run(0, inv_proj(), true);
  // ASSERT stops at the first bad record instead of reporting thousands of clusters.
  for (const glm::uvec2& r : records(pass)) ASSERT_EQ(r, glm::uvec2(0u));
  const ClusterStats s = pass.read_stats();
  EXPECT_EQ(s.max_per_cluster, 0u);
  EXPECT_EQ(s.overflow, 0u);
  EXPECT_EQ(s.total_indices, 0u);
  EXPECT_EQ(s.active_clusters, 0u);
}

TEST_F(LightCullGl, BuffersSitOnTheirBindingsAtTheirSizes) {
  LightCullPass pass(baked_store());
  const struct {
    const GlBuffer* buf;
    std::uint32_t binding;
    // Written out as numbers to pin the layout: 40 x 23 x 24 = 22080 clusters, times 8 bytes per
    // record gives 176640, and times 256 indices of 4 bytes gives 22609920.
    GLint64 size;
  } expected[] = {{&pass.clusters, binding::kClusters, 176640},
              {&pass.light_indices, binding::kClusterLightLists, 22609920},
              {&pass.stats, binding::kClusterStats, 16}};
  // run() is not called in this test, so the bindings, the storage and the slice uniforms must all
  // come from the constructor.
  for (const auto& b : expected) {
    GLint bound = 0;
    glGetIntegeri_v(GL_SHADER_STORAGE_BUFFER_BINDING, b.binding, &bound);
    EXPECT_EQ(bound, static_cast<GLint>(b.buf->id)) << b.binding;
    GLint64 size = 0;
    glGetNamedBufferParameteri64v(b.buf->id, GL_BUFFER_SIZE, &size);
    EXPECT_EQ(size, b.size) << b.binding;
  }
  const auto slice = [&pass](int i) {
    // Stays at -1 if the uniform does not exist, because a failed query writes nothing.
    float v = -1.0f;
    const std::string name = "uSliceZ[" + std::to_string(i) + "]";
    glGetUniformfv(pass.program.id, glGetUniformLocation(pass.program.id, name.c_str()), &v);
    return v;
  };
  EXPECT_FLOAT_EQ(slice(0), 0.05f);
  // Slice depths grow by a constant factor, so the middle boundary is the geometric mean of the
  // ends: sqrt(0.05 x 100) = 2.236.
  EXPECT_NEAR(slice(12), 2.2360680f, 1e-6f);
  EXPECT_FLOAT_EQ(slice(24), 100.0f);
}

}  // namespace
}  // namespace zelvo
