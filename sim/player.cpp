/*
 * Flies the ship by turning the world rotation beneath it. Each update runs down the timers,
 * settles the dash state, eases the steering velocity toward a target chosen by stun, dash or
 * cruise, and then rotates by velocity plus impulse. A contact recoil overwrites velocity,
 * impulse, spin and the stun timer, which shapes the updates that follow.
 */
#include "sim/player.h"

#include <algorithm>
#include <cmath>

#include <glm/geometric.hpp>
#include <glm/gtc/quaternion.hpp>
#include <glm/mat3x3.hpp>

namespace zelvo {
namespace {

constexpr float kDashMeterMax = 0.4f;
constexpr float kDashRefillRate = 0.33f;
// An emptied meter needs 0.1 / 0.33, about 0.3 s, of refill before the next dash, so a held button
// cannot flicker the dash on and off.
constexpr float kDashStartMin = 0.1f;
constexpr float kDashRate = 4.4f;
constexpr float kCruiseRate = 0.8f;
constexpr float kSkyFactor = 0.15f;

// Rotation by `angle` about the unit axis `n`, applied after `q` (render space).
glm::quat turned(const glm::quat& q, float angle, const glm::vec3& n) {
  const float half = 0.5f * angle;
  const float s = std::sin(half);
  const glm::quat r(std::cos(half), n.x * s, n.y * s, n.z * s);
  // With r on the left the turn is about a render-space axis; q * r would take n in simulation
  // space.
  const glm::quat product = r * q;
  const float len = glm::length(product);
  if (!(len > 0.0f)) {
    // A degenerate product cannot be normalised; fall back to no rotation.
    return glm::quat(1.0f, 0.0f, 0.0f, 0.0f);
  }
  return product / len;
}

}  // namespace

void Player::update(float dt, const PlayerInput& input) {
  if (dt <= 0.0f) {
    return;
  }
  invulnerability = std::max(0.0f, invulnerability - dt);
  stun_timer = std::max(0.0f, stun_timer - dt);

  const float k = std::exp(-5.5f * dt);
  impulse *= k;
  spin *= k;

  if (!dashing) {
    dash_meter = std::min(kDashMeterMax, dash_meter + kDashRefillRate * dt);
    // A stun blocks only the start; a dash already running keeps draining until release or an
    // empty meter.
    if (input.dash && stun_timer <= 0.0f && dash_meter >= kDashStartMin) {
      dashing = true;
    }
  } else {
    dash_meter -= dt;
    if (!(input.dash && dash_meter > 0.0f)) {
      dashing = false;
      if (dash_meter < 0.0f) {
        dash_meter = 0.0f;
      }
    }
  }

  if (input.has_aim_heading) {
    heading = input.aim_heading;
  }

  const float c = std::cos(heading);
  const float s = std::sin(heading);
  const float m = std::sqrt(input.move_x * input.move_x + input.move_y * input.move_y);
  glm::vec3 target{0.0f};
  float turn = 0.0f;
  float accel = 0.0f;
  // Under stun the target stays zero, so steering brakes to rest while the impulse still moves the
  // world.
  if (stun_timer > 0.0f) {
    accel = dashing ? 62.5f : 25.0f;
  } else if (dashing) {
    target = kDashRate * glm::vec3(c, 0.0f, -s);
    accel = m > 0.0f ? 50.0f : 62.5f;
  } else {
    target = kCruiseRate * glm::vec3(input.move_y, 0.0f, input.move_x);
    turn = input.move_x * c + input.move_y * s;
    accel = m > 0.0f ? 20.0f : 25.0f;
  }

  const glm::vec3 delta = target - velocity;
  const float delta_len = glm::length(delta);
  const float max_step = accel * dt;
  // Snapping once the step covers the gap prevents overshoot. From rest, a cruise target of 0.8 at
  // accel 20 is reached in 0.04 s.
  if (delta_len <= max_step || delta_len < 1e-6f) {
    velocity = target;
  } else {
    velocity += delta * (max_step / delta_len);
  }

  const float bank_target = std::clamp(0.4f * turn, -0.55f, 0.55f);
  bank += (bank_target - bank) * (1.0f - std::exp(-14.0f * dt));

  const glm::vec3 omega = velocity + impulse;
  const float sigma = glm::length(omega);
  if (sigma > 1e-6f) {
    const glm::vec3 n = omega / sigma;
    orientation = turned(orientation, sigma * dt, n);
    sky_orientation = turned(sky_orientation, kSkyFactor * sigma * dt, n);
  }
}

void Player::apply_contact_recoil(glm::vec3 normal) {
  const float len = glm::length(normal);
  if (len < 1e-4f) {
    return;
  }
  const glm::mat3 rot = glm::mat3_cast(orientation);
  const glm::vec3 r = rot * (normal / len);
  velocity = glm::vec3(0.0f);
  // This is r cross up: the world slides along -r under the ship, which pushes the ship away from
  // the obstacle. A normal straight along render-space y gives no kick but still stuns.
  impulse = 1.5f * glm::vec3(-r.z, 0.0f, r.x);
  stun_timer = 0.24f;
  spin = 0.85f * (r.x * std::cos(heading) - r.z * std::sin(heading));
}

}  // namespace zelvo
