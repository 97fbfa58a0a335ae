// The shared sun shadow lookup (shaders/common/shadow.glsl) against a shadow
// map holding one known occluder plane: which points it calls lit.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "render/frame_view.h"
#include "render/gl_bindings.h"
#include "render/render_resources.h"
#include "render/shader_program.h"
#include "render/shader_source.h"
#include "support/baked_pak.h"
#include "support/gl_test.h"

namespace zelvo {
namespace {

using test::baked_store;

// One invocation per point: out[i] = sun_shadow(point, normal).
const char* kProbe = R"(#version 450 core
layout(local_size_x = 1) in;
// #include "common/frame.glsl"
// #include "common/shadow.glsl"
layout(std430, binding = 10) readonly buffer Points { vec4 points[]; };
layout(std430, binding = 11) writeonly buffer Results { float results[]; };
void main() {
  uint i = gl_GlobalInvocationID.x;
  results[i] = sun_shadow(points[i].xyz, frame.sun_dir);
}
)";

// A compute probe over the shared includes as the baked pak ships them.
GlProgram build_probe(const char* name, std::string text) {
  expand_shader_includes(baked_store(), text);
  const GlShader cs = compile_shader(GL_COMPUTE_SHADER, name, text.c_str());
  GlProgram program;
  glAttachShader(program.id, cs.id);
  glLinkProgram(program.id);
  return program;
}

::testing::AssertionResult linked(const GlProgram& program) {
  GLint status = 0;
  glGetProgramiv(program.id, GL_LINK_STATUS, &status);
  if (status == GL_TRUE) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << get_program_info_log(program.id);
}

class SunShadowGl : public test::GlTest {};

TEST_F(SunShadowGl, PointsBehindTheOccluderAreShadowedAndEverythingElseLit) {
  const GlProgram program = build_probe("shadow_probe", kProbe);
  ASSERT_TRUE(linked(program));

  // Sun straight down +Z: a point's map depth is 0.5 - 0.05 z. The renderer's
  // own map holds a plane at z = 1 (depth 0.45) everywhere, like a wall facing
  // the sun.
  const GlTexture map = make_shadow_map();
  const float plane_depth = 0.45f;
  glClearTexImage(map.id, 0, GL_DEPTH_COMPONENT, GL_FLOAT, &plane_depth);
  glBindTextureUnit(binding::kUnitShadowMap, map.id);

  const glm::vec3 sun(0.0f, 0.0f, 1.0f);
  FrameView view = make_frame_view({}, 0.0f, 0.0f, glm::vec3(0.0f));
  view.sun_dir = sun;

  const struct {
    glm::vec3 p;
    float lit;  // expected for the qualities 1 and 2
  } points[] = {
      {{0.0f, 0.0f, 2.0f}, 1.0f},     // in front of the wall
      {{0.0f, 0.0f, 1.03f}, 1.0f},    // just in front, beyond the bias
      {{0.0f, 0.0f, 0.97f}, 0.0f},    // just behind
      {{0.0f, 0.0f, 0.0f}, 0.0f},     // well behind
      {{3.0f, -2.0f, -4.0f}, 0.0f},   // behind, off centre
      {{7.0f, 0.0f, 0.0f}, 1.0f},     // outside the 12 x 12 light box
      {{0.0f, 0.0f, 12.0f}, 1.0f},    // nearer the sun than the box's near plane
  };
  std::vector<glm::vec4> in;
  for (const auto& p : points) in.emplace_back(p.p, 1.0f);
  GlBuffer in_buf, out_buf, ubo;
  glNamedBufferData(in_buf.id, static_cast<GLsizeiptr>(in.size() * sizeof(glm::vec4)), in.data(), GL_STATIC_DRAW);
  glNamedBufferData(out_buf.id, static_cast<GLsizeiptr>(in.size() * sizeof(float)), nullptr, GL_STATIC_READ);
  glBindBufferBase(GL_SHADER_STORAGE_BUFFER, 10, in_buf.id);
  glBindBufferBase(GL_SHADER_STORAGE_BUFFER, 11, out_buf.id);
  glBindBufferBase(GL_UNIFORM_BUFFER, binding::kFrameUniforms, ubo.id);

  for (int quality : {0, 1, 2}) {
    FrameUniformInputs inputs;
    inputs.shadow_quality = quality;
    inputs.light_view_proj = make_light_view_proj(sun);
    const FrameUniforms block = make_frame_uniforms(view, inputs);
    glNamedBufferData(ubo.id, sizeof(block), &block, GL_DYNAMIC_DRAW);
    glUseProgram(program.id);
    glDispatchCompute(static_cast<GLuint>(in.size()), 1, 1);
    glMemoryBarrier(GL_BUFFER_UPDATE_BARRIER_BIT);
    std::vector<float> out(in.size(), -1.0f);
    glGetNamedBufferSubData(out_buf.id, 0, static_cast<GLsizeiptr>(out.size() * sizeof(float)), out.data());
    for (std::size_t i = 0; i < out.size(); ++i) {
      // Quality 0 ignores the map, which may hold a stale image.
      const float want = quality == 0 ? 1.0f : points[i].lit;
      EXPECT_NEAR(out[i], want, 1e-4f) << "quality " << quality << " point " << i;
    }
  }
  glUseProgram(0);
}

}  // namespace
}  // namespace zelvo

namespace zelvo {
namespace {

// out[i] = (point diffuse luminance, point specular luminance, sun diffuse, clustered diffuse)
// for probes[i] = (position, shininess), with the light in scene_lights[0].
const char* kLightProbe = R"(#version 450 core
layout(local_size_x = 1) in;
// #include "common/frame.glsl"
// #include "common/lights.glsl"
layout(std430, binding = 10) readonly buffer Probes { vec4 probes[]; };
layout(std430, binding = 11) writeonly buffer Results { vec4 results[]; };
void main() {
  uint i = gl_GlobalInvocationID.x;
  vec3 p = probes[i].xyz;
  vec3 n = vec3(0.0, 1.0, 0.0);
  vec3 v = normalize(frame.eye - p);
  LightSum one = point_light(scene_lights[0], p, n, v, probes[i].w);
  LightSum sun = sun_light(n, v, 0.0);
  LightSum all = clustered_point_lights(vec2(0.5), p, n, v, 0.0);
  const vec3 w = vec3(0.2126, 0.7152, 0.0722);
  results[i] = vec4(dot(one.diffuse, w), dot(one.specular, w), dot(sun.diffuse, w), dot(all.diffuse, w));
}
)";

TEST_F(SunShadowGl, PointLightFallsOffToZeroAtItsRadiusAndModesSwitchTerms) {
  const GlProgram program = build_probe("light_probe", kLightProbe);
  ASSERT_TRUE(linked(program));

  // One white light 1 above the origin, radius 2; the surface faces +Y.
  const float light[8] = {0.0f, 1.0f, 0.0f, 2.0f, 1.0f, 1.0f, 1.0f, 3.0f};
  const std::vector<glm::vec4> probes = {
      {0.0f, 0.0f, 0.0f, 0.0f},   // 0: right below, distance 1
      {0.0f, 0.5f, 0.0f, 0.0f},   // 1: nearer
      {0.0f, -0.99f, 0.0f, 0.0f}, // 2: near the radius
      {0.0f, -1.5f, 0.0f, 0.0f},  // 3: beyond the radius
      {0.0f, 2.0f, 0.0f, 0.0f},   // 4: above the light: the light is behind the surface
      {0.0f, 0.0f, 0.0f, 32.0f},  // 5: as 0 with a shiny surface
  };
  GlBuffer light_buf, in_buf, out_buf, ubo, records, indices;
  glNamedBufferData(light_buf.id, sizeof(light), light, GL_STATIC_DRAW);
  glNamedBufferData(in_buf.id, static_cast<GLsizeiptr>(probes.size() * sizeof(glm::vec4)), probes.data(), GL_STATIC_DRAW);
  glNamedBufferData(out_buf.id, static_cast<GLsizeiptr>(probes.size() * sizeof(glm::vec4)), nullptr, GL_STATIC_READ);
  // Cluster 0 lists light 0, so the clustered sum sees it from pixel (0.5, 0.5).
  const std::uint32_t record[2] = {1, 1};
  const std::uint32_t index = 0;
  glNamedBufferData(records.id, sizeof(record), record, GL_STATIC_DRAW);
  glNamedBufferData(indices.id, sizeof(index), &index, GL_STATIC_DRAW);
  glBindBufferBase(GL_SHADER_STORAGE_BUFFER, binding::kLights, light_buf.id);
  glBindBufferBase(GL_SHADER_STORAGE_BUFFER, binding::kClusters, records.id);
  glBindBufferBase(GL_SHADER_STORAGE_BUFFER, binding::kClusterLightLists, indices.id);
  glBindBufferBase(GL_SHADER_STORAGE_BUFFER, 10, in_buf.id);
  glBindBufferBase(GL_SHADER_STORAGE_BUFFER, 11, out_buf.id);
  glBindBufferBase(GL_UNIFORM_BUFFER, binding::kFrameUniforms, ubo.id);

  // A view that puts every probe in the nearest slice: the eye just above them.
  FrameView view{};
  view.eye = glm::vec3(0.0f, 3.0f, 0.0f);  // looking down at the surface
  view.view = glm::mat4(1.0f);
  view.view[3][2] = -0.01f;  // every probe 0.01 in front of the camera
  view.sun_dir = glm::vec3(0.0f, 1.0f, 0.0f);
  view.sun_w = 2.5f;

  const auto run = [&](int lighting_mode) {
    view.lighting_mode = lighting_mode;
    FrameUniformInputs inputs;
    inputs.light_count = 1;
    inputs.render_width = 1280;
    inputs.render_height = 720;
    const FrameUniforms block = make_frame_uniforms(view, inputs);
    glNamedBufferData(ubo.id, sizeof(block), &block, GL_DYNAMIC_DRAW);
    glUseProgram(program.id);
    glDispatchCompute(static_cast<GLuint>(probes.size()), 1, 1);
    glMemoryBarrier(GL_BUFFER_UPDATE_BARRIER_BIT);
    std::vector<glm::vec4> out(probes.size());
    glGetNamedBufferSubData(out_buf.id, 0, static_cast<GLsizeiptr>(out.size() * sizeof(glm::vec4)), out.data());
    glUseProgram(0);
    return out;
  };

  const std::vector<glm::vec4> full = run(1);
  EXPECT_GT(full[0].x, 0.0f);
  EXPECT_GT(full[1].x, full[0].x) << "nearer is brighter";
  EXPECT_GT(full[0].x, full[2].x) << "farther is dimmer";
  EXPECT_LT(full[2].x, 0.01f * full[0].x) << "almost nothing left near the radius";
  EXPECT_EQ(full[3].x, 0.0f) << "nothing beyond the radius";
  EXPECT_EQ(full[4].x, 0.0f) << "nothing on the side facing away";
  EXPECT_EQ(full[0].y, 0.0f) << "no specular without shininess";
  EXPECT_GT(full[5].y, 0.0f);
  EXPECT_NEAR(full[0].z, 2.5f * 0.96417f, 1e-3f) << "sun straight above at intensity 2.5";
  EXPECT_NEAR(full[0].w, full[0].x, 1e-5f) << "the cluster list brings the same light";

  // Mode 0 "sun": the sun without the point lights; 2 "unlit" and any value
  // past it: neither.
  const std::vector<glm::vec4> sun_only = run(0);
  EXPECT_EQ(sun_only[0].w, 0.0f);
  EXPECT_NEAR(sun_only[0].z, full[0].z, 1e-6f);
  for (const int unlit_mode : {2, 7, -1}) {
    SCOPED_TRACE(unlit_mode);
    const std::vector<glm::vec4> unlit = run(unlit_mode);
    EXPECT_EQ(unlit[0].z, 0.0f);
    EXPECT_EQ(unlit[0].w, 0.0f);
  }

  // Seen from straight below, the light sits exactly behind the viewer: the
  // half vector vanishes, and the highlight must be 0, not NaN.
  view.eye = glm::vec3(0.0f, -3.0f, 0.0f);
  const std::vector<glm::vec4> from_below = run(1);
  EXPECT_EQ(from_below[5].y, 0.0f);
  EXPECT_EQ(from_below[5].x, full[5].x);
}

}  // namespace
}  // namespace zelvo
