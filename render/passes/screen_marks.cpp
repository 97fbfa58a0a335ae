/*
 * Computes, without GL, where the aiming reticle and the threat arrowheads go in letterbox pixels.
 * Both start by projecting the pulled-in aim point, and both give up when that projection fails.
 * Threats pass through two stages: selection filters them and keeps the nearest in a fixed array,
 * then the vertex builder turns that result into triangles. Vertex lists are caller-owned and
 * refilled.
 */
#include "render/passes/screen_marks.h"

#include <algorithm>
#include <cmath>

#include <glm/geometric.hpp>

namespace zelvo {

namespace {

constexpr glm::vec4 kBracketColor{0.85f, 0.92f, 1.0f, 0.95f};
constexpr glm::vec4 kDotColor{1.0f, 1.0f, 1.0f, 1.0f};
constexpr float kShellRadius = 2.48f;

}  // namespace

glm::vec3 pulled_aim(glm::vec3 aim) {
  const float len = glm::length(aim);
  // Rescales the vector to a length 0.01 shorter, so 2.48 becomes 2.47; lengths below 0.01 stop at
  // zero instead of flipping to the far side.
  if (len > 0.0001f) return aim * (std::max(len - 0.01f, 0.0f) / len);
  return aim;
}

std::optional<glm::vec2> to_screen_pixels(const glm::mat4& view_proj, glm::vec3 p, float width,
                                          float height) {
  const glm::vec4 c = view_proj * glm::vec4(p, 1.0f);
  // Written as a negation so that a NaN w is rejected too, before the divisions by it.
  if (!(c.w > 0.0f)) return std::nullopt;
  // Maps -1..1 to pixels and flips y: clip y of +1 lands on row 0, -1 on row `height`.
  return glm::vec2((c.x / c.w * 0.5f + 0.5f) * width, (1.0f - (c.y / c.w * 0.5f + 0.5f)) * height);
}

void push_screen_rect(std::vector<ScreenVertex>& out, glm::vec2 a, glm::vec2 b, glm::vec4 color) {
  out.push_back({{a.x, a.y}, color});
  out.push_back({{b.x, a.y}, color});
  out.push_back({{b.x, b.y}, color});
  out.push_back({{a.x, a.y}, color});
  out.push_back({{b.x, b.y}, color});
  out.push_back({{a.x, b.y}, color});
}

bool build_reticle_vertices(const glm::mat4& view_proj, int width, int height, glm::vec3 aim,
                            std::vector<ScreenVertex>& out) {
  if (width <= 0 || height <= 0) return false;
  const auto s = to_screen_pixels(view_proj, pulled_aim(aim), static_cast<float>(width),
                                  static_cast<float>(height));
  if (!s) return false;
  out.clear();
  for (int i = -1; i <= 1; i += 2) {
    for (int j = -1; j <= 1; j += 2) {
      const float fi = static_cast<float>(i);
      const float fj = static_cast<float>(j);
      // Each corner sits 10 pixels out and its two arms run 7 further out. The vertical arm starts
      // where the horizontal one's 2-pixel thickness ends, so no area is covered twice. Four
      // corners of two rectangles plus the dot give 9 * 6 = 54 vertices.
      const glm::vec2 corner = *s + glm::vec2(10.0f * fi, 10.0f * fj);
      push_screen_rect(out, {corner.x, corner.y - 1.0f}, {corner.x + 7.0f * fi, corner.y + 1.0f},
                       kBracketColor);
      push_screen_rect(out, {corner.x - 1.0f, corner.y + fj},
                       {corner.x + 1.0f, corner.y + 7.0f * fj}, kBracketColor);
    }
  }
  push_screen_rect(out, *s - glm::vec2(1.5f), *s + glm::vec2(1.5f), kDotColor);
  return true;
}

ThreatPipSelection select_threat_pips(const ThreatPipCamera& camera, const glm::mat4& treadmill,
                                      glm::vec3 aim, std::span<const glm::vec3> threats) {
  ThreatPipSelection sel;
  if (threats.empty() || camera.width <= 0 || camera.height <= 0) return sel;
  const float w = static_cast<float>(camera.width);
  const float h = static_cast<float>(camera.height);
  const glm::vec3 a = pulled_aim(aim);
  const auto s = to_screen_pixels(camera.view_proj, a, w, h);
  if (!s) return sel;
  sel.centre = *s;
  const PlanetOcclusionState& occ = camera.occlusion;

  for (const glm::vec3& q : threats) {
    const glm::vec3 p = glm::vec3(treadmill * glm::vec4(q, 1.0f));
    const float r = glm::length(p);
    // Also rejects a non-finite position: nothing of it may reach a vertex.
    if (!(r >= 0.00001f) || !std::isfinite(r)) continue;
    const glm::vec3 n = p / r;
    const float cos_arc = std::clamp(n.y, -1.0f, 1.0f);
    // The part of the direction perpendicular to the ship's axis (+Y): its length is the sine of
    // the angle from the ship, its direction the way to the threat.
    const glm::vec3 t = n - cos_arc * glm::vec3(0.0f, 1.0f, 0.0f);
    const float t_len = glm::length(t);
    if (t_len < 0.00001f) continue;  // straight above or below the ship
    const float arc = std::atan2(t_len, cos_arc);

    // Full strength stands for threats behind the camera, outside the picture or hidden.
    float alpha = 1.0f;
    const glm::vec4 k = camera.view_proj * glm::vec4(p, 1.0f);
    if (k.w > 0.0f) {
      // 0 at the picture's centre, 1 at its nearest edge on either axis.
      const float m = std::max(std::fabs(k.x / k.w), std::fabs(k.y / k.w));
      if (m < 1.0f) {
        bool hidden = false;
        if (occ.camera_outside) {
          const glm::vec3 v = p - camera.eye;
          const float len = glm::length(v);
          // Hidden means farther away than the occlusion distance and inside the cone around the
          // direction to the centre.
          hidden = len > occ.distance && glm::dot(occ.dir_to_center, v) / len > occ.cone_threshold;
        }
        if (!hidden) {
          // Fades in towards the edge: m = 0.85 gives 0.5, and anything below about 0.715 is
          // dropped.
          alpha = (m - 0.7f) / 0.3f;
          if (alpha < 0.05f) continue;  // plainly on screen
        }
      }
    }

    // The screen direction comes from a short step off the aim point, since a threat behind the
    // camera has no usable projection of its own.
    const glm::vec3 toward = a + 0.25f * t / t_len;
    const auto tp = to_screen_pixels(camera.view_proj, toward, w, h);
    if (!tp) continue;
    const glm::vec2 e = *tp - *s;
    const float e_len = glm::length(e);
    if (!(e_len >= 1.0f)) continue;

    const float along = kShellRadius * arc;
    const float off = r - kShellRadius;
    // Combines the path along the shell with the height off it; 3 along and 1 off give about 3.16.
    // Urgency is then 1 up to 0.4, 0.5 at 2.2 and 0 from 4.
    const float dm = std::sqrt(along * along + off * off);
    const ThreatPip pip{dm, e / e_len, alpha, std::clamp((4.0f - dm) / 3.6f, 0.0f, 1.0f)};

    if (sel.count < kMaxThreatPips) {
      sel.pips[sel.count++] = pip;
      continue;
    }
    // Once full, a nearer threat replaces the farthest kept one, so the pips end up in no
    // particular order.
    std::size_t worst = 0;
    for (std::size_t i = 1; i < kMaxThreatPips; ++i) {
      if (sel.pips[i].distance > sel.pips[worst].distance) worst = i;
    }
    if (dm < sel.pips[worst].distance) sel.pips[worst] = pip;
  }
  return sel;
}

glm::vec4 threat_pip_color(float urgency, float alpha) {
  return {0.95f, 0.85f + (0.18f - 0.85f) * urgency, 0.2f + (0.18f - 0.2f) * urgency, alpha};
}

void build_threat_pip_vertices(const ThreatPipSelection& selection,
                               std::vector<ScreenVertex>& out) {
  out.clear();
  for (std::size_t i = 0; i < selection.count; ++i) {
    const ThreatPip& pip = selection.pips[i];
    // For direction (1, 0) the tip is 76 pixels right of the centre and the base corners are at
    // (64, 5) and (64, -5).
    const glm::vec2 perp(-pip.direction.y, pip.direction.x);
    const glm::vec2 base = selection.centre + 64.0f * pip.direction;
    const glm::vec4 color = threat_pip_color(pip.urgency, pip.alpha);
    out.push_back({selection.centre + 76.0f * pip.direction, color});
    out.push_back({base + 5.0f * perp, color});
    out.push_back({base - 5.0f * perp, color});
  }
}

}  // namespace zelvo
