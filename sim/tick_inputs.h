#pragma once

#include <glm/vec3.hpp>

namespace zelvo {

// One frame of cooked player controls. The input cooker fills it once per
// playing frame; outside play every field stays zero.
struct PlayerInput {
  float move_x = 0.0f;  // right minus left; (move_x, move_y) clamped to unit length
  float move_y = 0.0f;  // forward minus back
  float aim_heading = 0.0f;  // aim heading in radians, forward = (-sin h, 0, -cos h) in render space
  bool has_aim_heading = false;  // the mouse or the arrow keys aim this frame
  bool dash = false;  // dash held
};

// Everything the simulation reads from the shell for one frame. Built in every
// mode; outside the playing mode the input fields are zero and the aim point is
// the ship's own render-space position.
struct TickInputs {
  float dt = 0.0f;  // steady-clock step in seconds, deliberately unclamped
  float time = 0.0f;  // pause-aware application time in seconds
  bool playing = false;
  bool paused = false;
  PlayerInput input{};
  bool fire = false;  // fire key or left button held
  bool bomb = false;  // bomb key pressed this frame (rising edge)
  glm::vec3 aim_point{0.0f, 2.48f, 0.0f};  // render space
};

}  // namespace zelvo
