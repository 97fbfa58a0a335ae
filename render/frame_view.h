#pragma once
// The frame's camera and the per-frame uniform block.
//
// Once per frame the renderer turns the ship's heading and bank into a camera
// (`make_frame_view`), points the sun (`complete_frame_view`), snaps the sun's
// shadow box to whole shadow-map texels (`make_light_view_proj`) and packs all
// of it into the 448-byte block every world shader reads at uniform binding 0
// (`make_frame_uniforms`). The asteroid culling and the threat pips derive
// their planes and planet horizon from the same view.
//
// Everything here is pure and GL-free: it runs headless and under the
// sanitizers. Render space throughout: the planet's centre at the origin,
// radius 1.6, the ship at (0, 2.48, 0). Matrices follow glm: column vectors,
// right-handed view space looking down -Z, clip depth -1..1.

#include <array>
#include <cstddef>
#include <cstdint>

#include <glm/mat3x3.hpp>
#include <glm/mat4x4.hpp>
#include <glm/vec2.hpp>
#include <glm/vec3.hpp>
#include <glm/vec4.hpp>
#include <glm/geometric.hpp>

namespace zelvo {

// ---- camera and cluster-grid constants -----------------------------------------

inline constexpr float kNearPlane = 0.05f;
inline constexpr float kFarPlane = 100.0f;
inline constexpr float kChaseFovDegrees = 54.0f;
inline constexpr float kShipEyeFovDegrees = 70.0f;
inline constexpr float kPlanetRadius = 1.6f;
inline constexpr float kShipOrbitRadius = 2.48f;

// The light-cluster grid is fixed whatever the render size.
inline constexpr int kClusterTilesX = 40;
inline constexpr int kClusterTilesY = 23;
inline constexpr int kClusterSlices = 24;
inline constexpr int kClusterCount = kClusterTilesX * kClusterTilesY * kClusterSlices;  // 22080
// ln(z) * kSliceScale + kSliceBias runs from 0 at the near plane to 24 at the
// far plane. Written out (not computed) so the C++ and every shader agree to
// the last bit.
inline constexpr float kSliceScale = 3.1575198f;  // 24 / ln(100 / 0.05)
inline constexpr float kSliceBias = 9.4590836f;   // -24 ln(0.05) / ln(100 / 0.05)

inline constexpr int kShadowMapSize = 2048;
inline constexpr float kShadowBoxHalfWidth = 6.0f;
inline constexpr float kShadowTexel = 1.0f / 2048.0f;
inline constexpr float kShadowConstantBias = 0.0005f;
inline constexpr float kShadowSlopeBias = 0.002f;
inline constexpr float kSunIntensity = 2.5f;  // stored beside the sun direction

// The sun's direction in simulation space at time 0: normalize(0.8, 0.4, 0.6).
inline const glm::vec3 kSunBody = glm::normalize(glm::vec3(0.8f, 0.4f, 0.6f));

// ---- records ---------------------------------------------------------------------

struct CameraBasis {
  glm::vec3 eye{0.0f};
  glm::vec3 forward{0.0f};  // normalize(target - eye)
  glm::vec3 right{0.0f};    // normalize(cross(forward, up hint))
  glm::vec3 up{0.0f};       // normalize(cross(right, forward))
  glm::mat4 view{1.0f};
  glm::mat4 proj{1.0f};
};

struct FrameView {
  std::int32_t viewport_width = 0;  // letterbox size in window pixels
  std::int32_t viewport_height = 0;
  glm::vec3 eye{0.0f};
  glm::mat4 proj{0.0f};
  glm::mat4 view{0.0f};
  glm::mat4 view_proj{0.0f};
  glm::mat4 inv_sky_view_proj{0.0f};  // inverse(sky_view_proj)
  glm::mat4 sky_view_proj{0.0f};      // proj x view without its translation
  glm::vec3 sun_dir{0.0f};            // unit, render space
  glm::vec3 right{0.0f};              // first row of the view's rotation
  glm::vec3 up{0.0f};                 // second row of the view's rotation
  std::int32_t lighting_mode = 0;
  float time = 0.0f;   // scene time, stored by complete_frame_view
  float sun_w = 0.0f;  // kSunIntensity, stored by complete_frame_view
};

// The renderer state make_frame_view reads.
struct FrameViewSettings {
  int render_width = 1280;
  int render_height = 720;
  int viewport_width = 0;
  int viewport_height = 0;
  bool ship_eye = false;
  int lighting_mode = 0;
};

// Model and normal matrix of the planet.
struct LitUniforms {
  glm::mat4 model{1.0f};
  glm::mat3 normal{1.0f};
};

// Six planes a x + b y + c z + d = 0 in the order left, right, bottom, top,
// near, far; inside is where the expression is non-negative.
struct FrustumPlanes {
  std::array<glm::vec4, 6> planes{};
};

// The planet's silhouette cone seen from the camera. The defaults are the
// neutral state: what a camera inside the planet (or no camera) gets.
struct PlanetOcclusionState {
  glm::vec3 dir_to_center{0.0f, 1.0f, 0.0f};
  float distance = 0.0f;
  float horizon_cos = 1.0f;
  float sin_ratio = 0.0f;
  float horizon_cos_sq = 1.0f;
  float cone_threshold = 1.0f;
  bool camera_outside = false;
};

// The per-frame uniform block, byte for byte as shaders/common/frame.glsl
// declares it (std140). Bytes without a field are zero.
struct FrameUniforms {
  glm::mat4 view_proj{0.0f};
  glm::mat4 view{0.0f};
  glm::mat4 proj{0.0f};
  glm::mat4 inv_sky_view_proj{0.0f};
  glm::vec3 eye{0.0f};
  float time = 0.0f;
  glm::vec3 sun_dir{0.0f};
  float sun_w = 0.0f;
  glm::vec3 cam_right{0.0f};
  float pad0 = 0.0f;
  glm::vec3 cam_up{0.0f};
  std::int32_t light_count = 0;
  glm::vec2 viewport_size{0.0f};
  std::int32_t lighting_mode = 0;
  std::int32_t cluster_debug = 0;
  glm::vec2 render_size{0.0f};
  float slice_scale = 0.0f;
  float slice_bias = 0.0f;
  glm::vec3 cluster_dims{0.0f};
  float pad1 = 0.0f;
  glm::mat4 light_view_proj{0.0f};
  glm::vec2 shadow_params{0.0f};
  float shadow_texel = 0.0f;
  float shadow_quality = 0.0f;
};
static_assert(sizeof(FrameUniforms) == 448, "FrameUniforms is the 448-byte std140 block");
static_assert(offsetof(FrameUniforms, view_proj) == 0);
static_assert(offsetof(FrameUniforms, view) == 64);
static_assert(offsetof(FrameUniforms, proj) == 128);
static_assert(offsetof(FrameUniforms, inv_sky_view_proj) == 192);
static_assert(offsetof(FrameUniforms, eye) == 256);
static_assert(offsetof(FrameUniforms, time) == 268);
static_assert(offsetof(FrameUniforms, sun_dir) == 272);
static_assert(offsetof(FrameUniforms, sun_w) == 284);
static_assert(offsetof(FrameUniforms, cam_right) == 288);
static_assert(offsetof(FrameUniforms, pad0) == 300);
static_assert(offsetof(FrameUniforms, cam_up) == 304);
static_assert(offsetof(FrameUniforms, light_count) == 316);
static_assert(offsetof(FrameUniforms, viewport_size) == 320);
static_assert(offsetof(FrameUniforms, lighting_mode) == 328);
static_assert(offsetof(FrameUniforms, cluster_debug) == 332);
static_assert(offsetof(FrameUniforms, render_size) == 336);
static_assert(offsetof(FrameUniforms, slice_scale) == 344);
static_assert(offsetof(FrameUniforms, slice_bias) == 348);
static_assert(offsetof(FrameUniforms, cluster_dims) == 352);
static_assert(offsetof(FrameUniforms, pad1) == 364);
static_assert(offsetof(FrameUniforms, light_view_proj) == 368);
static_assert(offsetof(FrameUniforms, shadow_params) == 432);
static_assert(offsetof(FrameUniforms, shadow_texel) == 440);
static_assert(offsetof(FrameUniforms, shadow_quality) == 444);

// The values of the block that do not come from the frame view.
struct FrameUniformInputs {
  int light_count = 0;     // lights uploaded this frame, 0..256
  int cluster_debug = 0;   // 0 off, 1 tiles, 2 slices, 3 hash, 4 heatmap
  int render_width = 0;
  int render_height = 0;
  int shadow_quality = 2;  // 0 off, 1 low, 2 high
  glm::mat4 light_view_proj{1.0f};
};

// ---- functions ---------------------------------------------------------------------

namespace detail {

// Right-handed look-at. The un-normalised up (cross(right, forward)) goes
// into the matrix, as glm's lookAtRH does.
glm::mat4 look_at(glm::vec3 eye, glm::vec3 target, glm::vec3 up);

// Right-handed perspective, clip depth -1..1, near 0.05, far 100.
glm::mat4 perspective(float aspect, float fov_degrees);

CameraBasis make_basis(glm::vec3 eye, glm::vec3 target, glm::vec3 up, float aspect,
                       float fov_degrees);

}  // namespace detail

// The chase camera (or the ship-eye camera when settings.ship_eye) around
// `focus`. A render size that is not positive uses the 16:9 aspect. `time`
// and `sun_w` stay 0 and `sun_dir` is kSunBody until complete_frame_view.
FrameView make_frame_view(const FrameViewSettings& settings, float heading, float bank,
                          glm::vec3 focus);

// The sun in render space: it circles the simulation's Y axis at 0.1 rad/s
// and the treadmill turns it like every simulation position.
glm::vec3 frame_sun_direction(const glm::mat4& treadmill, float time);

// Stores the frame's sun direction, the scene time and kSunIntensity.
void complete_frame_view(FrameView& view, const glm::mat4& treadmill, float time);

// The sun's orthographic view-projection over a 12 x 12 x 20 box around the
// planet, its origin snapped to whole shadow-map texels so the shadow edges
// do not crawl as the sun turns.
glm::mat4 make_light_view_proj(glm::vec3 sun_dir);

// The planet: world x axial tilt (23.5 degrees about Z) x scale, and the
// normal matrix of that model.
LitUniforms make_lit_uniforms(const glm::mat4& world, float scale);

FrustumPlanes extract_frustum_planes(const glm::mat4& m);

PlanetOcclusionState compute_planet_occlusion_state(const FrameView& view);

// 2, 1 or 0 (shadows off, also for any unknown quality).
float shadow_quality_value(int shadow_quality);

// The whole block, zeroed and filled field by field.
FrameUniforms make_frame_uniforms(const FrameView& view, const FrameUniformInputs& inputs);

// The 25 slice boundaries 0.05 * 2000^(i / 24), near to far.
std::array<float, kClusterSlices + 1> make_slice_depths();

}  // namespace zelvo
