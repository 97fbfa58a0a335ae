#pragma once
// The CPU side of a frame that needs no GL: which lights a frame uploads and
// where the floating score labels go. The frame
// (render/renderer.cpp) feeds these into the GPU.

#include <cstddef>
#include <functional>
#include <span>
#include <string_view>
#include <vector>

#include <glm/mat4x4.hpp>
#include <glm/vec3.hpp>
#include <glm/vec4.hpp>

#include "render/light_records.h"
#include "render/text_types.h"
#include "sim/render_scene.h"

namespace zelvo {

struct LightSelection {
  bool lights_off = false;   // upload nothing
  bool dev_lights = false;   // three circling test lights when the scene has none
  int light_isolate = -1;    // keep only this index of the gathered list, when in range
};

// Fills `out` with the frame's lights: the scene's (clamped by
// clamp_scene_light) or the test lights, at most kMaxFrameLights (the rest
// only counted, so a runaway scene cannot grow the list), then isolated.
// Logs "renderer light cap reached (...)" at most once per second of scene
// time, tracked in `last_cap_warning`. Returns how many lights were offered
// before the cap.
std::size_t gather_frame_lights(std::span<const SceneLight> scene_lights,
                                const LightSelection& selection, float time,
                                float& last_cap_warning, std::vector<SceneLight>& out);

// Per light: its view-space centre and its radius, for the cluster culling.
void make_light_spheres(std::span<const SceneLight> lights, const glm::mat4& view,
                        std::vector<glm::vec4>& out);

// What the floating labels need of the frame.
struct FloaterFrame {
  glm::mat4 treadmill{1.0f};
  glm::vec3 eye{0.0f};
  glm::mat4 view_proj{1.0f};
  float viewport_width = 0.0f;
  float viewport_height = 0.0f;
  float line_height = 18.0f;  // pixel size of the small text atlas
};

// Appends one small text per visible popup to `out` (emptied first): hidden
// behind the planet, behind the camera or well off screen means no label.
// Labels rise 28 pixels over their 1.2 s life and fade in its last 0.45 s.
void layout_floater_texts(std::span<const PopupText> popups, const FloaterFrame& frame,
                          const std::function<float(std::string_view)>& measure_small,
                          std::vector<TextDraw>& out);

}  // namespace zelvo
