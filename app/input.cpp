/*
 * Cooks one frame of polled keyboard and mouse state into movement, an aim heading, an aim point
 * and button flags. The SDL entry point gathers a snapshot and hands it to the snapshot version,
 * which does the work and casts the cursor ray only when no arrow key gives a heading. Three
 * fields of the cooker carry over between frames: the last cursor position, whether the mouse
 * currently aims, and whether a bomb key was down. One cooker must therefore see the frames in
 * order, once each.
 */
#include "app/input.h"

#include <cmath>

#include <SDL3/SDL_keyboard.h>
#include <SDL3/SDL_mouse.h>
#include <glm/glm.hpp>
#include <glm/gtc/matrix_transform.hpp>

namespace zelvo {
namespace {

// A missing key array or an out-of-range scancode reads as not pressed, so an empty snapshot is
// valid input.
bool key_down(const InputDevices& d, SDL_Scancode scancode) {
  return d.keys != nullptr && scancode >= 0 && scancode < d.key_count && d.keys[scancode];
}

bool list_held(const InputDevices& d, const std::vector<SDL_Scancode>& list) {
  for (const SDL_Scancode scancode : list) {
    if (key_down(d, scancode)) {
      return true;
    }
  }
  return false;
}

float key_value(const InputDevices& d, SDL_Scancode scancode) { return key_down(d, scancode) ? 1.0f : 0.0f; }

// The chase camera the aim ray is cast from. It stays fixed whatever camera
// the renderer shows, so aiming feels the same in every view.
constexpr glm::vec3 kAimEye{0.0f, 4.35f, 1.15f};
// The target is the top of a shell of radius 2.48 centred on the origin. The folded constant and
// the 1.87 drop in mouse_aim_point derive from this and the eye, so all of them must change
// together.
constexpr glm::vec3 kAimTarget{0.0f, 2.48f, 0.0f};
constexpr glm::vec3 kAimUp{0.0f, 0.0f, -1.0f};

}  // namespace

// Any one key of a list is enough to hold its slot.
InputMap InputMap::defaults() {
  InputMap map;
  map.slots[kForward] = {SDL_SCANCODE_W, SDL_SCANCODE_UP};
  map.slots[kBack] = {SDL_SCANCODE_S, SDL_SCANCODE_DOWN};
  map.slots[kLeft] = {SDL_SCANCODE_A, SDL_SCANCODE_LEFT};
  map.slots[kRight] = {SDL_SCANCODE_D, SDL_SCANCODE_RIGHT};
  map.slots[kFire] = {SDL_SCANCODE_SPACE, SDL_SCANCODE_LCTRL, SDL_SCANCODE_LSHIFT};
  map.slots[kPause] = {SDL_SCANCODE_ESCAPE};
  map.slots[kCycleWeapon] = {SDL_SCANCODE_TAB};
  map.slots[kBomb] = {SDL_SCANCODE_X, SDL_SCANCODE_Q};
  map.slots[kRestart] = {SDL_SCANCODE_R};
  map.slots[kDash] = {SDL_SCANCODE_F};
  return map;
}

// Writes `hit` only when it returns true.
bool mouse_aim_point(float x, float y, int window_width, int window_height, float render_aspect,
                     glm::vec3& hit) {
  if (window_width <= 0 || window_height <= 0) {
    return false;
  }
  const float w = static_cast<float>(window_width);
  const float h = static_cast<float>(window_height);
  // The picture fills the largest centred rectangle of the render aspect;
  // the cursor is measured against that rectangle, not the whole window.
  float view_w = w;
  float view_h = h;
  if (render_aspect > 0.0f && std::isfinite(render_aspect)) {
    if (w / h > render_aspect) {
      // A 1600 x 720 window at 16:9 gives a picture 1280 wide with 160 pixel bars, so x = 160 maps
      // to nx = -1.
      view_w = h * render_aspect;
    } else {
      view_h = w / render_aspect;
    }
  } else {
    // The projection below needs a usable aspect too, so a zero, negative or non-finite one
    // becomes the window's own.
    render_aspect = w / h;
  }
  const float view_x = (w - view_w) * 0.5f;
  const float view_y = (h - view_h) * 0.5f;

  const glm::mat4 view = glm::lookAtRH(kAimEye, kAimTarget, kAimUp);
  const glm::mat4 proj = glm::perspectiveRH_NO(glm::radians(54.0f), render_aspect, 0.05f, 100.0f);
  const float nx = 2.0f * (x - view_x) / view_w - 1.0f;
  // Window y grows downwards and clip y upwards, hence the flip.
  const float ny = 1.0f - 2.0f * (y - view_y) / view_h;
  glm::vec4 far_point = glm::inverse(proj * view) * glm::vec4(nx, ny, 1.0f, 1.0f);
  // The inverse projection leaves a homogeneous point; without this divide the ray direction would
  // be wrong.
  far_point /= far_point.w;
  const glm::vec3 d = glm::normalize(glm::vec3(far_point) - kAimEye);

  // 56.378395 = 4 (|eye|^2 - r^2), folded so every build rounds it the same.
  const float b = 2.0f * glm::dot(kAimEye, d);
  const float disc = b * b - 56.378395f;
  if (disc >= 0.0f) {
    const float root = std::sqrt(disc);
    // The direction has unit length, so the quadratic's leading factor is 1. The smaller root is
    // the side of the shell facing the eye.
    float t = (-b - root) / 2.0f;
    if (!(t > 0.0f)) {
      t = (root - b) / 2.0f;
    }
    if (t > 0.0f) {
      hit = kAimEye + t * d;
      return true;
    }
  }
  // The ray missed the shell. A nearly level ray would divide by almost zero, and a rising one
  // gives a negative t and no hit.
  if (std::fabs(d.y) > 0.0001f) {
    const float t = -1.87f / d.y;  // from the eye's height down to the shell's top
    if (t > 0.0f) {
      hit = kAimEye + t * d;
      return true;
    }
  }
  return false;
}

CookedInput PlayerInputCooker::cook_devices(const InputDevices& d, const InputMap& map,
                                            bool force_forward, bool force_boost,
                                            glm::vec3 default_aim, float render_aspect) {
  // Exact comparison on purpose: any change, or a NaN, counts as movement.
  const bool moved = !(d.mouse_x == last_mouse.x) || !(d.mouse_y == last_mouse.y);
  last_mouse = {d.mouse_x, d.mouse_y};

  CookedInput out;
  out.aim_point = default_aim;

  float sx = key_value(d, SDL_SCANCODE_D) - key_value(d, SDL_SCANCODE_A);
  float sy = key_value(d, SDL_SCANCODE_W) - key_value(d, SDL_SCANCODE_S);
  const float len = std::sqrt(sx * sx + sy * sy);
  // Only diagonals are longer than 1: W with D becomes about (0.707, 0.707), while a single key
  // stays at full strength.
  if (len > 1.0f) {
    sx /= len;
    sy /= len;
  }
  out.input.move_x = sx;
  out.input.move_y = force_forward ? 1.0f : sy;

  const float ax = key_value(d, SDL_SCANCODE_RIGHT) - key_value(d, SDL_SCANCODE_LEFT);
  const float ay = key_value(d, SDL_SCANCODE_UP) - key_value(d, SDL_SCANCODE_DOWN);
  if (ax != 0.0f || ay != 0.0f) {
    // 0 - ax rather than -ax: with no horizontal arrow the zero stays positive,
    // so Down alone reads +pi.
    out.input.aim_heading = std::atan2(0.0f - ax, ay);
    out.input.has_aim_heading = true;
    // The arrows keep the aim after release, until the cursor moves in a later frame. Movement
    // while they are held is already absorbed into last_mouse.
    mouse_aim = false;
  } else {
    if (moved) {
      mouse_aim = true;
    }
    glm::vec3 hit{};
    if (mouse_aim &&
        mouse_aim_point(d.mouse_x, d.mouse_y, d.window_width, d.window_height, render_aspect, hit)) {
      out.aim_point = hit;
      // Heading 0 points along -z and +x gives -pi/2, matching the Up and Right arrows.
      out.input.aim_heading = std::atan2(-hit.x, -hit.z);
      out.input.has_aim_heading = true;
    }
  }

  out.fire = list_held(d, map.slots[InputMap::kFire]) ||
             (d.mouse_buttons & SDL_BUTTON_LMASK) != 0;
  const bool bomb_now = list_held(d, map.slots[InputMap::kBomb]);
  // True only on the frame the press begins. The keys share one held state, so pressing Q while X
  // is down drops no second bomb.
  out.bomb = bomb_now && !bomb_held;
  bomb_held = bomb_now;
  out.input.dash = force_boost || list_held(d, map.slots[InputMap::kDash]);
  return out;
}

CookedInput PlayerInputCooker::cook(SDL_Window* window, const InputMap& map, bool force_forward,
                                    bool force_boost, glm::vec3 default_aim, float render_aspect) {
  InputDevices d;
  d.keys = SDL_GetKeyboardState(&d.key_count);
  d.mouse_buttons = SDL_GetMouseState(&d.mouse_x, &d.mouse_y);
  if (!SDL_GetWindowSize(window, &d.window_width, &d.window_height)) {
    // A zero size makes mouse_aim_point fail, which leaves the default aim point in place.
    d.window_width = 0;
    d.window_height = 0;
  }
  return cook_devices(d, map, force_forward, force_boost, default_aim, render_aspect);
}

}  // namespace zelvo
