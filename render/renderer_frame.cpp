/*
 * Prepares a frame's lights and score labels as plain lists, without touching GL. Each function
 * empties the caller's vector and refills it, so the storage can be reused from frame to frame.
 * make_light_spheres keeps the order of its input: given the list that gather_frame_lights filled,
 * sphere i belongs to light i. The only state carried between frames is the caller's time of the
 * last cap warning.
 */
#include "render/renderer_frame.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include <glm/geometric.hpp>
#include <spdlog/spdlog.h>

#include "render/text_layout.h"

namespace zelvo {

namespace {

constexpr auto kMaxLights = static_cast<std::size_t>(kMaxFrameLights);

// The phases lie a third of a turn apart, and at 0.6 radians per second a full circle takes about
// 10.5 seconds. These lights do not pass through clamp_scene_light.
void append_dev_lights(float time, std::vector<SceneLight>& out) {
  constexpr float kPhase[3] = {0.0f, 2.094f, 4.188f};
  const glm::vec3 kColor[3] = {{3.0f, 0.6f, 0.4f}, {0.4f, 3.0f, 0.7f}, {0.5f, 0.7f, 3.2f}};
  const float a = 0.6f * time;
  for (int k = 0; k < 3; ++k) {
    SceneLight light;
    light.position = {1.1f * std::cos(a + kPhase[k]), 2.73f, 1.1f * std::sin(a + kPhase[k])};
    light.radius = 2.0f;
    light.color = kColor[k];
    light.intensity = 1.0f;
    out.push_back(light);
  }
}

}  // namespace

std::size_t gather_frame_lights(std::span<const SceneLight> scene_lights,
                                const LightSelection& selection, float time,
                                float& last_cap_warning, std::vector<SceneLight>& out) {
  out.clear();
  std::size_t offered = 0;
  if (!selection.lights_off) {
    if (!scene_lights.empty()) {
      offered = scene_lights.size();
      // The list stops at the cap so that a runaway scene cannot grow it.
      const std::size_t kept = std::min(offered, kMaxLights);
      for (std::size_t i = 0; i < kept; ++i) out.push_back(clamp_scene_light(scene_lights[i]));
    } else if (selection.dev_lights) {
      append_dev_lights(time, out);
      offered = out.size();
    }
  }
  if (offered > kMaxLights && time - last_cap_warning >= 1.0f) {
    spdlog::warn("renderer light cap reached ({} sources -> {} uploaded)", offered, kMaxLights);
    last_cap_warning = time;
  }
  // Isolation runs after the cap, so the index counts within the kept list; an index past its end
  // leaves all lights in. The returned count is not changed by it.
  if (selection.light_isolate >= 0 &&
      static_cast<std::size_t>(selection.light_isolate) < out.size()) {
    // The copy is needed: assign must not be given a reference into the vector it overwrites.
    const SceneLight only = out[static_cast<std::size_t>(selection.light_isolate)];
    out.assign(1, only);
  }
  return offered;
}

void make_light_spheres(std::span<const SceneLight> lights, const glm::mat4& view,
                        std::vector<glm::vec4>& out) {
  out.clear();
  for (const SceneLight& light : lights) {
    out.push_back(light_view_sphere(view, light));
  }
}

void layout_floater_texts(std::span<const PopupText> popups, const FloaterFrame& frame,
                          const std::function<float(std::string_view)>& measure_small,
                          std::vector<TextDraw>& out) {
  out.clear();
  constexpr float kPlanetRadiusSq = 1.6f * 1.6f;
  for (const PopupText& popup : popups) {
    const glm::vec3 p = glm::vec3(frame.treadmill * glm::vec4(popup.position, 1.0f));
    const glm::vec3 d = p - frame.eye;
    const float dd = glm::dot(d, d);
    if (dd > 1e-6f) {
      // t locates the point nearest the planet's centre, the origin, on the line from eye to
      // popup. With the eye at z = 5 and a popup at z = -3, t = 40 / 64 = 0.625 and the line meets
      // the centre: hidden. A popup at z = 3 gives t = 2.5, beyond the popup, so it stays.
      const float t = -glm::dot(frame.eye, d) / dd;
      const glm::vec3 closest = frame.eye + t * d;
      if (t > 0.0f && t < 1.0f && glm::dot(closest, closest) < kPlanetRadiusSq) continue;
    }
    const glm::vec4 c = frame.view_proj * glm::vec4(p, 1.0f);
    // Checked before the division by w; the negated form also rejects NaN, here and in the range
    // test below.
    if (!(c.w > 0.0f)) continue;
    const float nx = c.x / c.w;
    const float ny = c.y / c.w;
    if (!(std::abs(nx) <= 1.2f && std::abs(ny) <= 1.2f && c.z / c.w <= 1.0f)) continue;

    const std::string_view text = popup_text(popup);
    const float width = measure_small(text);
    const float rise = 28.0f * std::clamp(popup.age / 1.2f, 0.0f, 1.0f);
    TextDraw draw;
    draw.text = std::string(text);
    // Maps -1..1 to pixels with y flipped to grow downwards. The text is centred on the point and
    // sits one line above it.
    draw.pos = {(nx + 1.0f) * 0.5f * frame.viewport_width - width / 2.0f,
                (1.0f - ny) * 0.5f * frame.viewport_height - frame.line_height - rise};
    // Opaque up to age 0.75, half faded at 0.975, and fully transparent from 1.2 on.
    draw.color = glm::vec4(popup.color, std::clamp((1.2f - popup.age) / 0.45f, 0.0f, 1.0f));
    draw.size = TextSize::Small;
    out.push_back(std::move(draw));
  }
}

}  // namespace zelvo
