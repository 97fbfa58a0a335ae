#pragma once
// An additive glow on the planet's surface under every visible free pickup, so
// a player sees where a pickup floats above the ground.
//
// Life cycle: construct; per frame `render` with the free pickups, in the
// transparent phase; destroy.

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include <glm/mat4x4.hpp>
#include <glm/vec3.hpp>

#include "assets_io/asset_store.h"
#include "render/gl.h"
#include "render/gl_objects.h"
#include "sim/render_scene.h"

namespace zelvo {

inline constexpr float kPickupGlowGroundRadius = 1.604f;  // just above the planet's 1.6
inline constexpr float kPickupGlowSize = 0.16f;
inline constexpr float kPickupGlowPulseRate = 3.0f;

struct PickupGlowInstance {
  glm::vec3 ground{0.0f};  // render space
  float size = 0.0f;
  glm::vec3 color{0.0f};   // colour times fade
  float seed = 0.0f;
};
static_assert(sizeof(PickupGlowInstance) == 32);
static_assert(offsetof(PickupGlowInstance, color) == 16);

// Clears the list and appends a glow for every pickup that is visible (fade
// above 0) and not at the planet's centre, in order.
void stage_pickup_glows(const glm::mat4& treadmill, std::span<const PickupRender> pickups,
                        std::vector<PickupGlowInstance>& out);

class PickupGlowPass {
 public:
  explicit PickupGlowPass(const AssetStore& store);

  void render(const glm::mat4& treadmill, std::span<const PickupRender> pickups);

  GlProgram program;  // "pickup_glow"
  GLint pulse_rate = -1;
  GlVertexArray vao;
  GlBuffer instance_buffer;
  std::int64_t capacity = 0;  // bytes
  std::vector<PickupGlowInstance> staging;
};

}  // namespace zelvo
