/*
 * Turns the ship's pose and the render settings into the matrices and values one frame is drawn
 * with. make_frame_view builds the camera, and complete_frame_view must follow it to supply the
 * sun direction, time and sun strength. make_frame_uniforms then copies the finished view,
 * together with the light and shadow inputs, into the block sent to the GPU. The light matrix,
 * frustum planes, planet occlusion and slice depths are computed separately. Nothing is kept
 * between calls, so the results depend on the arguments and constants alone.
 */
#include "render/frame_view.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include <glm/gtc/matrix_inverse.hpp>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/matrix.hpp>

namespace zelvo {

namespace {

constexpr float kAxialTilt = 0.41015238f;  // 23.5 degrees
constexpr float kSunSpin = 0.1f;           // rad/s about the simulation's Y axis
constexpr float kSunDistance = 50.0f;
// With the sun camera 50 units from the origin, 40 to 60 covers 10 units on either side of it
// along the light.
constexpr float kShadowNear = 40.0f;
constexpr float kShadowFar = 60.0f;

}  // namespace

namespace detail {

// glm indexes by column first, so the side, up and backward axes fill the rows of the rotation
// part. The last column moves the eye to the origin. The up vector must not be parallel to the
// view direction, or normalizing the zero cross product yields NaN.
glm::mat4 look_at(glm::vec3 eye, glm::vec3 target, glm::vec3 up) {
  const glm::vec3 f = glm::normalize(target - eye);
  const glm::vec3 s = glm::normalize(glm::cross(f, up));
  const glm::vec3 u = glm::cross(s, f);
  glm::mat4 m(1.0f);
  m[0][0] = s.x;
  m[1][0] = s.y;
  m[2][0] = s.z;
  m[0][1] = u.x;
  m[1][1] = u.y;
  m[2][1] = u.z;
  m[0][2] = -f.x;
  m[1][2] = -f.y;
  m[2][2] = -f.z;
  m[3][0] = -glm::dot(s, eye);
  m[3][1] = -glm::dot(u, eye);
  m[3][2] = glm::dot(f, eye);
  return m;
}

// The angle is the vertical field of view, and t is the tangent of its half: 90 degrees gives t =
// 1. Depth maps to GL's -1 to 1, with the near plane at -1. The aspect must be finite and above
// zero.
glm::mat4 perspective(float aspect, float fov_degrees) {
  const float t = std::tan(fov_degrees * (3.14159265358979323846f / 180.0f) / 2.0f);
  glm::mat4 p(0.0f);
  p[0][0] = 1.0f / (aspect * t);
  p[1][1] = 1.0f / t;
  p[2][2] = -(kFarPlane + kNearPlane) / (kFarPlane - kNearPlane);
  p[2][3] = -1.0f;
  p[3][2] = -(2.0f * kFarPlane * kNearPlane) / (kFarPlane - kNearPlane);
  return p;
}

CameraBasis make_basis(glm::vec3 eye, glm::vec3 target, glm::vec3 up, float aspect,
                       float fov_degrees) {
  CameraBasis b;
  b.eye = eye;
  b.forward = glm::normalize(target - eye);
  b.right = glm::normalize(glm::cross(b.forward, up));
  b.up = glm::normalize(glm::cross(b.right, b.forward));
  b.view = look_at(eye, target, up);
  b.proj = perspective(aspect, fov_degrees);
  return b;
}

}  // namespace detail

FrameView make_frame_view(const FrameViewSettings& settings, float heading, float bank,
                          glm::vec3 focus) {
  // A zero size would put an infinity (or a NaN) into the projection.
  const float aspect = settings.render_width > 0 && settings.render_height > 0
                           ? static_cast<float>(settings.render_width) /
                                 static_cast<float>(settings.render_height)
                           : 16.0f / 9.0f;
  CameraBasis basis;
  if (settings.ship_eye) {
    // The rightmost rotation acts first: the ship banks about its own Z axis and is then turned to
    // its heading. Swapping them would bank it about the world's axis.
    const glm::mat4 r = glm::rotate(glm::mat4(1.0f), heading, glm::vec3(0.0f, 1.0f, 0.0f)) *
                        glm::rotate(glm::mat4(1.0f), bank, glm::vec3(0.0f, 0.0f, 1.0f));
    const glm::mat3 r3(r);
    const glm::vec3 ship = focus + glm::vec3(0.0f, kShipOrbitRadius, 0.0f);
    // The offset is in ship space, where -Z is forward: slightly above and behind the ship,
    // turning and banking with it.
    const glm::vec3 eye = ship + r3 * glm::vec3(0.0f, 0.25f, 0.6f);
    const glm::vec3 target = ship + r3 * glm::vec3(0.0f, 0.0f, -1.5f);
    const glm::vec3 up = r3 * glm::vec3(0.0f, 1.0f, 0.0f);
    basis = detail::make_basis(eye, target, up, aspect, kShipEyeFovDegrees);
  } else {
    // Fixed above and behind the ship; the world turns beneath it.
    const glm::vec3 eye = focus + glm::vec3(0.0f, 4.35f, 1.15f);
    const glm::vec3 target = focus + glm::vec3(0.0f, kShipOrbitRadius, 0.0f);
    // Up is -Z, the way the ship faces at heading zero, so that direction points up the screen.
    basis = detail::make_basis(eye, target, glm::vec3(0.0f, 0.0f, -1.0f), aspect, kChaseFovDegrees);
  }

  FrameView v{};
  v.viewport_width = settings.viewport_width;
  v.viewport_height = settings.viewport_height;
  v.eye = basis.eye;
  v.proj = basis.proj;
  v.view = basis.view;
  v.view_proj = basis.proj * basis.view;
  // Dropping the translation keeps the sky from shifting as the camera moves; it only turns.
  const glm::mat4 rotation_only(glm::mat3(basis.view));
  v.sky_view_proj = basis.proj * rotation_only;
  v.inv_sky_view_proj = glm::inverse(v.sky_view_proj);
  // Holds until complete_frame_view replaces it with the direction for the current time.
  v.sun_dir = kSunBody;
  // The rows of the view rotation are the camera's axes in world space, read here across the
  // columns.
  v.right = glm::vec3(basis.view[0][0], basis.view[1][0], basis.view[2][0]);
  v.up = glm::vec3(basis.view[0][1], basis.view[1][1], basis.view[2][1]);
  v.lighting_mode = settings.lighting_mode;
  return v;
}

// The spin is applied before the treadmill, whose translation is dropped because this is a
// direction. At 0.1 rad/s a full turn takes about 63 seconds.
glm::vec3 frame_sun_direction(const glm::mat4& treadmill, float time) {
  const glm::mat3 spin(glm::rotate(glm::mat4(1.0f), kSunSpin * time, glm::vec3(0.0f, 1.0f, 0.0f)));
  const glm::mat3 m = glm::mat3(treadmill) * spin;
  return glm::normalize(m * kSunBody);
}

void complete_frame_view(FrameView& view, const glm::mat4& treadmill, float time) {
  view.sun_dir = frame_sun_direction(treadmill, time);
  view.time = time;
  view.sun_w = kSunIntensity;
}

glm::mat4 make_light_view_proj(glm::vec3 sun_dir) {
  // Near the poles the world Y axis is almost parallel to the view direction.
  const glm::vec3 up = std::fabs(sun_dir.y) < 0.95f ? glm::vec3(0.0f, 1.0f, 0.0f)
                                                    : glm::vec3(1.0f, 0.0f, 0.0f);
  const glm::mat4 v = detail::look_at(kSunDistance * sun_dir, glm::vec3(0.0f), up);
  const glm::vec4 o = v * glm::vec4(0.0f, 0.0f, 0.0f, 1.0f);
  // The size of one shadow map texel in world units, the grid the origin is rounded to.
  const float step = 2.0f * kShadowBoxHalfWidth / static_cast<float>(kShadowMapSize);
  const float dx = std::round(o.x / step) * step - o.x;
  const float dy = std::round(o.y / step) * step - o.y;
  // Orthographic, so w stays 1. View depth -40 maps to -1, -50 to 0 and -60 to 1.
  glm::mat4 ortho(0.0f);
  ortho[0][0] = 1.0f / kShadowBoxHalfWidth;
  ortho[1][1] = 1.0f / kShadowBoxHalfWidth;
  ortho[2][2] = -2.0f / (kShadowFar - kShadowNear);
  ortho[3][2] = -(kShadowFar + kShadowNear) / (kShadowFar - kShadowNear);
  ortho[3][3] = 1.0f;
  const glm::mat4 snap = glm::translate(glm::mat4(1.0f), glm::vec3(dx, dy, 0.0f));
  // The snap sits between view and projection because its offsets are in light-space units.
  return ortho * snap * v;
}

// Scales first, then tilts about Z, then places the model in the world. The scale must not be
// zero, because the normal matrix needs an inverse. With a rigid world matrix and scale 2,
// transformed normals come out at half length.
LitUniforms make_lit_uniforms(const glm::mat4& world, float scale) {
  LitUniforms out;
  out.model = world * glm::rotate(glm::mat4(1.0f), kAxialTilt, glm::vec3(0.0f, 0.0f, 1.0f)) *
              glm::scale(glm::mat4(1.0f), glm::vec3(scale));
  out.normal = glm::inverseTranspose(glm::mat3(out.model));
  return out;
}

// A point is inside when -w <= x <= w, and likewise for y and z, so each plane is the fourth row
// plus or minus another. The order is left, right, bottom, top, near, far, with normals pointing
// inward. After normalizing, a dot product with a point gives its signed distance.
FrustumPlanes extract_frustum_planes(const glm::mat4& m) {
  const auto row = [&m](int i) { return glm::vec4(m[0][i], m[1][i], m[2][i], m[3][i]); };
  const glm::vec4 r0 = row(0), r1 = row(1), r2 = row(2), r3 = row(3);
  FrustumPlanes out;
  out.planes = {r3 + r0, r3 - r0, r3 + r1, r3 - r1, r3 + r2, r3 - r2};
  for (glm::vec4& p : out.planes) {
    const float len = glm::length(glm::vec3(p));
    // A degenerate row sum stays as it is rather than turning into NaN.
    if (len > 0.0f) p /= len;
  }
  return out;
}

// Describes the cone from the eye that just touches the planet, which is centred on the origin. An
// eye on or inside the surface gets the default state.
PlanetOcclusionState compute_planet_occlusion_state(const FrameView& view) {
  PlanetOcclusionState state;
  const float d2 = glm::dot(view.eye, view.eye);
  // Also catches a NaN eye: the neutral state culls nothing.
  if (!(d2 > kPlanetRadius * kPlanetRadius)) return state;
  const float d = std::sqrt(d2);
  // Sine and cosine of the cone's half angle: from two radii away they are 0.5 and about 0.866.
  const float s = kPlanetRadius / d;
  const float c = std::sqrt(std::max(0.0f, 1.0f - s * s));
  state.dir_to_center = -view.eye / d;
  state.distance = d;
  state.horizon_cos = c;
  state.sin_ratio = s;
  state.horizon_cos_sq = c * c;
  // Close to the cosine of an angle 0.002 rad smaller, which narrows the cone a little: 0.866
  // becomes 0.867 in that example.
  state.cone_threshold = c + 0.002f * s;
  state.camera_outside = true;
  return state;
}

// Values other than 1 and 2, negative ones included, give 0.
float shadow_quality_value(int shadow_quality) {
  if (shadow_quality == 2) return 2.0f;
  if (shadow_quality == 1) return 1.0f;
  return 0.0f;
}

FrameUniforms make_frame_uniforms(const FrameView& view, const FrameUniformInputs& inputs) {
  FrameUniforms u;
  // Padding included: the whole block goes to the GPU.
  std::memset(static_cast<void*>(&u), 0, sizeof(u));
  u.view_proj = view.view_proj;
  u.view = view.view;
  u.proj = view.proj;
  u.inv_sky_view_proj = view.inv_sky_view_proj;
  u.eye = view.eye;
  u.time = view.time;
  u.sun_dir = view.sun_dir;
  u.sun_w = view.sun_w;
  u.cam_right = view.right;
  u.cam_up = view.up;
  // Kept within 0 to 256: 300 becomes 256 and -1 becomes 0.
  u.light_count = std::clamp(inputs.light_count, 0, 256);
  u.viewport_size = glm::vec2(static_cast<float>(view.viewport_width),
                              static_cast<float>(view.viewport_height));
  u.lighting_mode = view.lighting_mode;
  u.cluster_debug = inputs.cluster_debug;
  // Taken from the inputs and not from the view, so it can differ from the viewport size above.
  u.render_size = glm::vec2(static_cast<float>(inputs.render_width),
                            static_cast<float>(inputs.render_height));
  u.slice_scale = kSliceScale;
  u.slice_bias = kSliceBias;
  u.cluster_dims = glm::vec3(static_cast<float>(kClusterTilesX), static_cast<float>(kClusterTilesY),
                             static_cast<float>(kClusterSlices));
  u.light_view_proj = inputs.light_view_proj;
  u.shadow_params = glm::vec2(kShadowConstantBias, kShadowSlopeBias);
  u.shadow_texel = kShadowTexel;
  u.shadow_quality = shadow_quality_value(inputs.shadow_quality);
  return u;
}

// Returns the edges of the slices, one more than there are slices. They run from 0.05 to 100 with
// a constant ratio between neighbours, so near slices are thin and far ones thick: halfway through
// the range the depth is only about 2.24.
std::array<float, kClusterSlices + 1> make_slice_depths() {
  std::array<float, kClusterSlices + 1> z{};
  for (int i = 0; i <= kClusterSlices; ++i) {
    z[static_cast<std::size_t>(i)] = static_cast<float>(
        0.05 * std::pow(2000.0, static_cast<double>(i) / static_cast<double>(kClusterSlices)));
  }
  return z;
}

}  // namespace zelvo
