#pragma once
// Input map and input cooking: turns the polled keyboard and mouse into the
// ship's controls, the fire and bomb buttons and the mouse aim point.

#include <array>
#include <cstdint>
#include <vector>

#include <SDL3/SDL_scancode.h>
#include <SDL3/SDL_video.h>
#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

#include "sim/tick_inputs.h"

namespace zelvo {

// Ten scancode lists. Steering and arrow aiming read fixed keys, Escape, Tab
// and R arrive as events; only fire, bomb and dash are looked up here.
struct InputMap {
  enum Slot : std::size_t {
    kForward, kBack, kLeft, kRight, kFire, kPause, kCycleWeapon, kBomb, kRestart, kDash,
    kSlotCount,
  };
  std::array<std::vector<SDL_Scancode>, kSlotCount> slots;

  static InputMap defaults();
};

struct CookedInput {
  PlayerInput input{};
  glm::vec3 aim_point{0.0f, 2.48f, 0.0f};
  bool fire = false;
  bool bomb = false;
};

// One frame's device state, as the cooker reads it.
struct InputDevices {
  const bool* keys = nullptr;  // indexed by scancode
  int key_count = 0;
  float mouse_x = 0.0f;  // window coordinates
  float mouse_y = 0.0f;
  std::uint32_t mouse_buttons = 0;
  int window_width = 0;  // window coordinates
  int window_height = 0;
};

// The fixed aspect of the rendered picture; the window letterboxes it.
inline constexpr float kDefaultRenderAspect = 1280.0f / 720.0f;

struct PlayerInputCooker {
  glm::vec2 last_mouse{-1.0f, -1.0f};
  bool mouse_aim = true;
  bool bomb_held = false;

  // Reads the devices through SDL and cooks them.
  CookedInput cook(SDL_Window* window, const InputMap& map, bool force_forward, bool force_boost,
                   glm::vec3 default_aim, float render_aspect = kDefaultRenderAspect);

  // The same, from a device snapshot (what the tests drive).
  CookedInput cook_devices(const InputDevices& devices, const InputMap& map, bool force_forward,
                           bool force_boost, glm::vec3 default_aim,
                           float render_aspect = kDefaultRenderAspect);
};

// Where the mouse ray through window point (x, y) meets the orbit shell, or
// past its rim the plane tangent to the shell at the ship. The picture is
// letterboxed at `render_aspect` inside the window, so the cursor is mapped
// into that rectangle first. False when the window has no area or the ray
// meets neither.
bool mouse_aim_point(float x, float y, int window_width, int window_height, float render_aspect,
                     glm::vec3& hit);

}  // namespace zelvo
