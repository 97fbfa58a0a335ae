#pragma once
// Geometry of the flat screen marks drawn over the finished picture: the
// aiming reticle and the threat pips. GL-free; positions are letterbox pixels
// with the origin at the top-left corner and y growing downwards.

#include <array>
#include <cstddef>
#include <optional>
#include <span>
#include <vector>

#include <glm/mat4x4.hpp>
#include <glm/vec2.hpp>
#include <glm/vec3.hpp>
#include <glm/vec4.hpp>

#include "render/frame_view.h"

namespace zelvo {

// Vertex of both screen-mark passes, read by the "threat_pip" shader.
struct ScreenVertex {
  glm::vec2 pos{0.0f};
  glm::vec4 color{0.0f};  // straight alpha
};
static_assert(sizeof(ScreenVertex) == 24);
static_assert(offsetof(ScreenVertex, pos) == 0);
static_assert(offsetof(ScreenVertex, color) == 8);

inline constexpr std::size_t kReticleVertexCount = 54;
inline constexpr std::size_t kMaxThreatPips = 6;

// The aim point moved 0.01 toward the planet's centre, so a mark on the orbit
// shell is not clipped by the shell it sits on; a point at the centre stays.
glm::vec3 pulled_aim(glm::vec3 aim);

// Letterbox pixel of a render-space point; none when it is behind the camera.
std::optional<glm::vec2> to_screen_pixels(const glm::mat4& view_proj, glm::vec3 p, float width,
                                          float height);

// Appends the six vertices of the axis-aligned rectangle with corners a, b.
void push_screen_rect(std::vector<ScreenVertex>& out, glm::vec2 a, glm::vec2 b, glm::vec4 color);

// Refills `out` with the four corner brackets and the centre dot around the
// aim point. False, with `out` left alone, when nothing is to be drawn (an
// empty letterbox or an aim point behind the camera).
bool build_reticle_vertices(const glm::mat4& view_proj, int width, int height, glm::vec3 aim,
                            std::vector<ScreenVertex>& out);

// One chosen threat.
struct ThreatPip {
  float distance = 0.0f;       // along the orbit shell combined with height off it
  glm::vec2 direction{0.0f};   // unit, on screen, from the reticle centre
  float alpha = 0.0f;
  float urgency = 0.0f;        // 1 close, 0 far
};

struct ThreatPipSelection {
  glm::vec2 centre{0.0f};  // reticle centre, pixels
  std::array<ThreatPip, kMaxThreatPips> pips{};
  std::size_t count = 0;
};

// Everything of the frame's camera the pip selection reads.
struct ThreatPipCamera {
  glm::mat4 view_proj{1.0f};
  glm::vec3 eye{0.0f};
  PlanetOcclusionState occlusion{};
  int width = 0;   // letterbox, pixels
  int height = 0;
};

// The (up to six) nearest threats worth a pip: off screen, behind the camera,
// hidden by the planet, or near the screen edge (faded in from 70 % out).
// Empty when the aim point is behind the camera or the letterbox is empty.
ThreatPipSelection select_threat_pips(const ThreatPipCamera& camera, const glm::mat4& treadmill,
                                      glm::vec3 aim, std::span<const glm::vec3> threats);

// The pip's colour: yellow when far, red when close.
glm::vec4 threat_pip_color(float urgency, float alpha);

// Refills `out` with one arrowhead (three vertices) per chosen pip.
void build_threat_pip_vertices(const ThreatPipSelection& selection, std::vector<ScreenVertex>& out);

}  // namespace zelvo
