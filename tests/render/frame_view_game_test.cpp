#include "render/frame_view.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

#include <glm/gtc/matrix_transform.hpp>
#include <gtest/gtest.h>

namespace zelvo {
namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

FrameViewSettings chase_settings(int w = 1280, int h = 720) {
  FrameViewSettings s;
  s.render_width = w;
  s.render_height = h;
  s.viewport_width = 1920;
  s.viewport_height = 1080;
  return s;
}

glm::vec3 project(const glm::mat4& m, glm::vec3 p) {
  const glm::vec4 c = m * glm::vec4(p, 1.0f);
  return glm::vec3(c) / c.w;
}

TEST(FrameView, ChaseProjectionTermsAndTheSixteenByNineFallback) {
  const FrameView v = make_frame_view(chase_settings(), 0.0f, 0.0f, glm::vec3(0.0f));
  EXPECT_NEAR(v.proj[0][0], 1.1039684f, 1e-6f);
  EXPECT_NEAR(v.proj[1][1], 1.9626106f, 1e-6f);
  EXPECT_NEAR(v.proj[2][2], -1.0010005f, 1e-7f);
  EXPECT_FLOAT_EQ(v.proj[2][3], -1.0f);
  EXPECT_NEAR(v.proj[3][2], -0.10005003f, 1e-8f);
  EXPECT_FLOAT_EQ(v.proj[3][3], 0.0f);
  EXPECT_FLOAT_EQ(v.proj[0][1], 0.0f);

  // A render size that is not positive must not divide by zero.
  const struct {
    int w, h;
  } degenerate[] = {{1280, 0}, {0, 720}, {0, 0}, {-4, 720}, {1280, -1}};
  for (const auto& d : degenerate) {
    const FrameView f = make_frame_view(chase_settings(d.w, d.h), 0.0f, 0.0f, glm::vec3(0.0f));
    EXPECT_EQ(f.proj, v.proj) << d.w << "x" << d.h;
    EXPECT_TRUE(std::isfinite(f.inv_sky_view_proj[0][0])) << d.w << "x" << d.h;
  }
}

TEST(FrameView, ChaseCameraLooksDownAtTheShipFromBehind) {
  const FrameView v = make_frame_view(chase_settings(), 1.3f, 0.4f, glm::vec3(0.0f));
  // Heading and bank do not move the chase camera: the world turns instead.
  EXPECT_EQ(v.eye, glm::vec3(0.0f, 4.35f, 1.15f));
  EXPECT_NEAR(glm::length(v.eye), 4.4994445f, 1e-5f);
  const glm::vec3 ship = project(v.view_proj, glm::vec3(0.0f, kShipOrbitRadius, 0.0f));
  EXPECT_NEAR(ship.x, 0.0f, 1e-5f);
  EXPECT_NEAR(ship.y, 0.0f, 1e-5f);
  // Up hint (0, 0, -1): screen up is the world's -Z, screen right +X.
  EXPECT_NEAR(v.right.x, 1.0f, 1e-6f);
  EXPECT_LT(v.up.z, -0.5f);
  EXPECT_EQ(v.viewport_width, 1920);
  EXPECT_EQ(v.viewport_height, 1080);
  EXPECT_EQ(v.sun_dir, kSunBody);
  EXPECT_EQ(v.time, 0.0f);
  EXPECT_EQ(v.sun_w, 0.0f);
}

TEST(FrameView, ShipEyeCameraRidesBehindTheShipForAnyHeadingAndBank) {
  const float cases[][2] = {{0.0f, 0.0f}, {1.0f, 0.0f}, {-2.5f, 0.6f}, {3.1f, -1.2f}, {0.3f, 1.4f}};
  for (const auto& c : cases) {
    FrameViewSettings s = chase_settings();
    s.ship_eye = true;
    const FrameView v = make_frame_view(s, c[0], c[1], glm::vec3(0.0f));
    const glm::vec3 ship(0.0f, kShipOrbitRadius, 0.0f);
    EXPECT_NEAR(glm::length(v.eye - ship), std::sqrt(0.25f * 0.25f + 0.6f * 0.6f), 1e-5f);
    const float dist = glm::length(v.eye);
    EXPECT_GE(dist, 2.31f) << c[0] << " " << c[1];
    EXPECT_LE(dist, 2.80f) << c[0] << " " << c[1];
    // The point 1.5 ahead of the ship is dead centre; 70 degree field of view.
    const glm::vec3 fwd(-std::sin(c[0]), 0.0f, -std::cos(c[0]));
    const glm::vec3 ahead = project(v.view_proj, ship + 1.5f * fwd);
    EXPECT_NEAR(ahead.x, 0.0f, 1e-4f);
    EXPECT_NEAR(ahead.y, 0.0f, 1e-4f);
    EXPECT_NEAR(v.proj[1][1], 1.0f / std::tan(35.0f * 3.14159265f / 180.0f), 1e-5f);
  }
}

TEST(FrameView, SkyMatricesDropTheTranslation) {
  const FrameView v = make_frame_view(chase_settings(), 0.0f, 0.0f, glm::vec3(0.0f));
  const glm::mat4 id = v.inv_sky_view_proj * v.sky_view_proj;
  for (int c = 0; c < 4; ++c)
    for (int r = 0; r < 4; ++r) EXPECT_NEAR(id[c][r], c == r ? 1.0f : 0.0f, 1e-5f);
  // A direction seen by the sky is the same wherever the eye is.
  const glm::vec4 dir(0.3f, -0.2f, -1.0f, 0.0f);
  EXPECT_EQ(v.sky_view_proj * dir, v.view_proj * dir);
  EXPECT_EQ(v.sky_view_proj * glm::vec4(0, 0, 0, 1), v.proj * glm::vec4(0, 0, 0, 1));
}

TEST(FrameView, SunTurnsWithTimeAndTheTreadmill) {
  FrameView v = make_frame_view(chase_settings(), 0.0f, 0.0f, glm::vec3(0.0f));
  complete_frame_view(v, glm::mat4(1.0f), 0.0f);
  EXPECT_NEAR(glm::distance(v.sun_dir, kSunBody), 0.0f, 1e-6f);
  EXPECT_EQ(v.sun_w, 2.5f);

  // 10 s: the sun has turned 1 rad about Y, right-handed: x' = x cos + z sin,
  // z' = z cos - x sin, y unchanged.
  complete_frame_view(v, glm::mat4(1.0f), 10.0f);
  const float c1 = std::cos(1.0f), s1 = std::sin(1.0f);
  const glm::vec3 turned{kSunBody.x * c1 + kSunBody.z * s1, kSunBody.y, kSunBody.z * c1 - kSunBody.x * s1};
  EXPECT_NEAR(glm::distance(v.sun_dir, turned), 0.0f, 1e-6f);
  EXPECT_EQ(v.time, 10.0f);

  // The treadmill turns it into render space like any simulation position:
  // a turn of 0.7 about X keeps x and turns (y, z) by 0.7.
  const glm::mat4 tread = glm::rotate(glm::mat4(1.0f), 0.7f, glm::vec3(1, 0, 0));
  const float c7 = std::cos(0.7f), s7 = std::sin(0.7f);
  const glm::vec3 treaded{kSunBody.x, kSunBody.y * c7 - kSunBody.z * s7, kSunBody.y * s7 + kSunBody.z * c7};
  EXPECT_NEAR(glm::distance(frame_sun_direction(tread, 0.0f), treaded), 0.0f, 1e-6f);
  EXPECT_NEAR(glm::length(frame_sun_direction(tread * glm::scale(glm::mat4(1.0f), glm::vec3(3.0f)), 2.0f)),
              1.0f, 1e-6f);
}

TEST(FrameView, LightViewProjectionSnapsTheOriginToWholeTexels) {
  const glm::vec3 suns[] = {kSunBody, glm::normalize(glm::vec3(0.31f, 0.2f, -0.93f)),
                            glm::normalize(glm::vec3(-0.7f, -0.1f, 0.2f)), glm::vec3(0, 1, 0),
                            glm::normalize(glm::vec3(0.1f, -0.99f, 0.05f))};
  for (const glm::vec3& s : suns) {
    const glm::mat4 m = make_light_view_proj(s);
    const glm::vec4 o = m * glm::vec4(0, 0, 0, 1);
    // NDC spans 2 over 2048 texels.
    const float tx = o.x * 1024.0f;
    const float ty = o.y * 1024.0f;
    EXPECT_NEAR(tx, std::round(tx), 2e-3f) << s.x << "," << s.y << "," << s.z;
    EXPECT_NEAR(ty, std::round(ty), 2e-3f) << s.x << "," << s.y << "," << s.z;
    // The planet's centre is 50 away from the light: the middle of the 40..60 box.
    EXPECT_NEAR(o.z, 0.0f, 1e-5f);
    EXPECT_FLOAT_EQ(o.w, 1.0f);
    // Looking along -s: a point towards the sun is nearer the light.
    EXPECT_LT((m * glm::vec4(s, 1.0f)).z, o.z);
    for (int c = 0; c < 4; ++c)
      for (int r = 0; r < 4; ++r) EXPECT_TRUE(std::isfinite(m[c][r]));
  }
  // Orthographic scale: 6 units reach the edge of clip space.
  const glm::mat4 m = make_light_view_proj(glm::vec3(0, 0, 1));
  const glm::vec4 a = m * glm::vec4(6, 0, 0, 1);
  const glm::vec4 b = m * glm::vec4(0, 0, 0, 1);
  EXPECT_NEAR(a.x - b.x, 1.0f, 1e-6f);
}

TEST(FrameView, FrustumPlanesSeparateInsideFromOutside) {
  const FrameView v = make_frame_view(chase_settings(), 0.0f, 0.0f, glm::vec3(0.0f));
  const FrustumPlanes f = extract_frustum_planes(v.view_proj);
  const auto side = [&f](int plane, glm::vec3 p) { return glm::dot(f.planes[plane], glm::vec4(p, 1.0f)); };
  for (const glm::vec4& p : f.planes) EXPECT_NEAR(glm::length(glm::vec3(p)), 1.0f, 1e-5f);

  const glm::vec3 ship(0.0f, kShipOrbitRadius, 0.0f);
  for (int i = 0; i < 6; ++i) EXPECT_GT(side(i, ship), 0.0f) << "plane " << i;
  // Normalised: the value is the distance to the near plane.
  EXPECT_NEAR(side(4, ship), glm::distance(ship, v.eye) - kNearPlane, 1e-4f);

  const struct {
    glm::vec3 p;
    int outside_of;
  } outside[] = {
      {v.eye + 0.5f * (v.eye - ship), 4},       // behind the camera
      {v.eye + 200.0f * (ship - v.eye), 5},     // beyond the far plane
      {ship + glm::vec3(-20.0f, 0.0f, 0.0f), 0},  // far to the left
      {ship + glm::vec3(20.0f, 0.0f, 0.0f), 1},   // far to the right
  };
  for (const auto& o : outside) EXPECT_LT(side(o.outside_of, o.p), 0.0f) << "plane " << o.outside_of;

  // A degenerate matrix keeps its row sums rather than turning into NaN.
  glm::mat4 flat(0.0f);
  flat[3][3] = 1.0f;
  const FrustumPlanes d = extract_frustum_planes(flat);
  for (const glm::vec4& p : d.planes) EXPECT_EQ(p, glm::vec4(0, 0, 0, 1));
}

TEST(FrameView, PlanetOcclusionState) {
  const struct {
    glm::vec3 eye;
    bool outside;
    float distance, sin_ratio, horizon_cos, threshold;
  } cases[] = {
      {{0.0f, 1.6f, 0.0f}, false, 0.0f, 0.0f, 1.0f, 1.0f},  // on the surface
      {{0.0f, 0.0f, 0.0f}, false, 0.0f, 0.0f, 1.0f, 1.0f},  // at the centre
      {{kNaN, 0.0f, 0.0f}, false, 0.0f, 0.0f, 1.0f, 1.0f},  // nonsense eye
      {{0.0f, 3.2f, 0.0f}, true, 3.2f, 0.5f, 0.8660254f, 0.8670254f},
      {{0.0f, 4.35f, 1.15f}, true, 4.4994444f, 0.35559946f, 0.93463845f, 0.93534964f},
  };
  for (const auto& c : cases) {
    FrameView v{};
    v.eye = c.eye;
    const PlanetOcclusionState s = compute_planet_occlusion_state(v);
    EXPECT_EQ(s.camera_outside, c.outside) << c.eye.y;
    EXPECT_NEAR(s.distance, c.distance, 1e-5f);
    EXPECT_NEAR(s.sin_ratio, c.sin_ratio, 1e-6f);
    EXPECT_NEAR(s.horizon_cos, c.horizon_cos, 1e-6f);
    EXPECT_NEAR(s.horizon_cos_sq, c.horizon_cos * c.horizon_cos, 1e-6f);
    EXPECT_NEAR(s.cone_threshold, c.threshold, 1e-6f);
    if (c.outside) {
      EXPECT_NEAR(glm::distance(s.dir_to_center, -glm::normalize(c.eye)), 0.0f, 1e-6f);
    } else {
      EXPECT_EQ(s.dir_to_center, glm::vec3(0, 1, 0));
    }
  }
}

TEST(FrameView, LitUniformsNormalMatrixUndoesTheScale) {
  const glm::mat4 world = glm::rotate(glm::mat4(1.0f), 0.9f, glm::normalize(glm::vec3(1, 2, 3)));
  const LitUniforms lit = make_lit_uniforms(world, 1.6f);
  const glm::mat3 rot = glm::mat3(world * glm::rotate(glm::mat4(1.0f), 0.41015238f, glm::vec3(0, 0, 1)));
  // Model: rotation times 1.6; the normal matrix of a scaled rotation is the
  // rotation over the scale.
  for (int c = 0; c < 3; ++c) {
    for (int r = 0; r < 3; ++r) {
      EXPECT_NEAR(lit.model[c][r], 1.6f * rot[c][r], 1e-5f);
      EXPECT_NEAR(lit.normal[c][r], rot[c][r] / 1.6f, 1e-5f);
    }
  }
  // The tilt: the planet's axis leans 23.5 degrees towards -X.
  const LitUniforms plain = make_lit_uniforms(glm::mat4(1.0f), 1.0f);
  const glm::vec3 axis = glm::mat3(plain.model) * glm::vec3(0, 1, 0);
  EXPECT_NEAR(axis.y, std::cos(0.41015238f), 1e-6f);
  EXPECT_NEAR(axis.x, -std::sin(0.41015238f), 1e-6f);
  // Translation stays in the model, never in the normal matrix.
  const LitUniforms moved = make_lit_uniforms(glm::translate(glm::mat4(1.0f), glm::vec3(5, 0, 0)), 2.0f);
  EXPECT_EQ(moved.model[3], glm::vec4(5, 0, 0, 1));
}

TEST(FrameUniformsPacking, PacksAKnownViewFieldByField) {
  FrameView v = make_frame_view(chase_settings(), 0.0f, 0.0f, glm::vec3(0.0f));
  complete_frame_view(v, glm::mat4(1.0f), 3.0f);
  v.lighting_mode = 2;
  FrameUniformInputs in;
  in.light_count = 7;
  in.cluster_debug = 4;
  in.render_width = 1280;
  in.render_height = 720;
  in.shadow_quality = 1;
  in.light_view_proj = make_light_view_proj(v.sun_dir);
  const FrameUniforms u = make_frame_uniforms(v, in);

  EXPECT_EQ(u.view_proj, v.view_proj);
  EXPECT_EQ(u.view, v.view);
  EXPECT_EQ(u.proj, v.proj);
  EXPECT_EQ(u.inv_sky_view_proj, v.inv_sky_view_proj);
  EXPECT_EQ(u.eye, v.eye);
  EXPECT_EQ(u.time, 3.0f);
  EXPECT_EQ(u.sun_dir, v.sun_dir);
  EXPECT_EQ(u.sun_w, 2.5f);
  EXPECT_EQ(u.cam_right, v.right);
  EXPECT_EQ(u.cam_up, v.up);
  EXPECT_EQ(u.light_count, 7);
  EXPECT_EQ(u.viewport_size, glm::vec2(1920.0f, 1080.0f));
  EXPECT_EQ(u.lighting_mode, 2);
  EXPECT_EQ(u.cluster_debug, 4);
  EXPECT_EQ(u.render_size, glm::vec2(1280.0f, 720.0f));
  EXPECT_EQ(u.slice_scale, 3.1575198f);
  EXPECT_EQ(u.slice_bias, 9.4590836f);
  EXPECT_EQ(u.cluster_dims, glm::vec3(40.0f, 23.0f, 24.0f));
  EXPECT_EQ(u.light_view_proj, in.light_view_proj);
  EXPECT_EQ(u.shadow_params, glm::vec2(0.0005f, 0.002f));
  EXPECT_EQ(u.shadow_texel, 0.00048828125f);
  EXPECT_EQ(u.shadow_quality, 1.0f);

  // Padding goes to the GPU too: it must be zero.
  unsigned char bytes[sizeof(FrameUniforms)];
  std::memcpy(bytes, &u, sizeof(u));
  for (std::size_t off : {std::size_t{300}, std::size_t{364}}) {
    for (std::size_t i = off; i < off + 4; ++i) EXPECT_EQ(bytes[i], 0u) << "byte " << i;
  }

  const struct {
    int quality;
    float value;
  } qualities[] = {{0, 0.0f}, {1, 1.0f}, {2, 2.0f}, {3, 0.0f}, {-1, 0.0f}, {255, 0.0f}};
  for (const auto& q : qualities) {
    in.shadow_quality = q.quality;
    EXPECT_EQ(make_frame_uniforms(v, in).shadow_quality, q.value) << q.quality;
  }
  // The count indexes 256-record buffers in the shaders.
  in.light_count = 900;
  EXPECT_EQ(make_frame_uniforms(v, in).light_count, 256);
  in.light_count = -3;
  EXPECT_EQ(make_frame_uniforms(v, in).light_count, 0);
}

TEST(FrameUniformsPacking, SliceTableAndSliceConstantsAgree) {
  const auto z = make_slice_depths();
  EXPECT_FLOAT_EQ(z[0], 0.05f);
  EXPECT_NEAR(z[12], 2.2360680f, 1e-6f);
  EXPECT_FLOAT_EQ(z[24], 100.0f);
  for (std::size_t i = 0; i < z.size(); ++i) {
    // Each boundary maps to its own index through the uniform block's constants.
    EXPECT_NEAR(std::log(z[i]) * kSliceScale + kSliceBias, static_cast<float>(i), 2e-5f) << i;
    if (i > 0) {
      EXPECT_GT(z[i], z[i - 1]);
    }
  }
}

}  // namespace
}  // namespace zelvo
