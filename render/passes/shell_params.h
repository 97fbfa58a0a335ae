#pragma once
// Values the four translucent planet layers (moss, clouds, shield, haze) are
// drawn with, and the small pure functions that turn the scene's values into
// their uniforms. GL-free, so their rules are tested without a context.

#include <cstdint>

#include <glm/mat4x4.hpp>
#include <glm/vec3.hpp>

namespace zelvo::shells {

// The moss, cloud and shield shells turn and tilt with the planet
// (make_lit_uniforms at their own radius); the haze does neither. The
// planet's own radius is kPlanetRadius of render/frame_view.h.
inline constexpr float kMossShellScale = 1.6038401f;  // just above the ground
inline constexpr float kCloudShellScale = 1.6048001f;  // just above the moss
inline constexpr float kShieldRadius = 2.18f;
inline constexpr float kHazeRadius = 2.16f;
inline constexpr float kShieldThickness = 1.5f;

inline constexpr glm::vec3 kShieldCalmColor{0.35f, 0.85f, 1.0f};
inline constexpr glm::vec3 kShieldDangerColor{1.0f, 0.25f, 0.3f};

inline constexpr glm::vec3 kHazeInnerColor{0.3f, 0.62f, 1.0f};
inline constexpr glm::vec3 kHazeOuterColor{0.65f, 0.82f, 1.0f};
inline constexpr float kHazePower = 1.5f;
inline constexpr float kHazeIntensity = 0.4f;
inline constexpr float kHazeBloomBoost = 0.15f;
inline constexpr float kHazeBloomConcentration = 2.5f;

// Entries of the shield-cell arrays the shaders declare.
inline constexpr std::int32_t kShellCellCap = 24;

// The haze sphere: centred on the planet, which never moves in render space,
// and round, so the planet's turn does not matter.
glm::mat4 haze_model();

// The shield's danger clamped to [0, 1] (NaN counts as calm) and the colour
// it blends to.
struct ShieldTint {
  glm::vec3 color{0.0f};
  float danger = 0.0f;
};
ShieldTint shield_tint(float danger);

// The number of valid cell entries, clamped to what the shader arrays hold.
std::int32_t clamp_cell_count(std::int32_t count);

}  // namespace zelvo::shells
