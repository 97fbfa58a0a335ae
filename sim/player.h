#pragma once

#include <glm/gtc/quaternion.hpp>
#include <glm/vec3.hpp>

#include "sim/tick_inputs.h"

namespace zelvo {

// The ship never moves in render space: it sits at (0, 2.48, 0) and flying
// turns the world beneath it. `orientation` is that world rotation R (simulation
// space to render space); steering is an angular velocity in render space.
struct Player {
  float heading = 0.0f;  // forward = (-sin h, 0, -cos h) in render space
  float bank = 0.0f;  // visual lean, eased toward a target
  float invulnerability = 0.0f;  // seconds left; the ship is shielded while > 0
  float spin = 0.0f;  // roll kick from the last contact, decaying
  float stun_timer = 0.0f;  // seconds without steering or dash start
  float dash_meter = 0.4f;  // seconds of dash available, 0..0.4
  bool dashing = false;
  glm::vec3 velocity{0.0f};  // steering angular velocity (render-space axis, rad/s)
  glm::vec3 impulse{0.0f};  // contact kick angular velocity, decaying
  glm::quat orientation{1.0f, 0.0f, 0.0f, 0.0f};  // glm takes w first: identity
  glm::quat sky_orientation{1.0f, 0.0f, 0.0f, 0.0f};

  void update(float dt, const PlayerInput& input);
  // `normal` is in simulation space, pointing from the obstacle toward the ship.
  void apply_contact_recoil(glm::vec3 normal);
};

// The ship's fixed render-space position on the orbit shell.
inline constexpr float kOrbitRadius = 2.48f;

}  // namespace zelvo
