#pragma once
// The asteroid data model: the structure-of-arrays pool that holds every
// asteroid of a run, the one-asteroid record appended to it, lobes, wounds,
// hidden pickups, the spawn request and the shape parameters.

#include <cstddef>
#include <cstdint>
#include <vector>

#include <glm/gtc/quaternion.hpp>
#include <glm/vec3.hpp>

#include "sim/records.h"

namespace zelvo {

enum class AsteroidState : std::uint8_t {
  Approaching = 0,  // flies straight in until it reaches the orbit shell
  Orbiting = 1,     // moves on the shell about its orbit axis
  Drifting = 2,     // broken-off fragment on the shell, gone at age 8 s
};

enum class AsteroidFlags : std::uint32_t {
  Homing = 1,        // the orbit axis steers toward the ship
  Shielded = 2,      // shield charges absorb unmatched hits
  SplitsOnKill = 4,  // a shot kill splits the body into chunks
  Mine = 8,          // 12 s on the shell, detonates on ship contact
};

constexpr std::uint32_t asteroid_flag(AsteroidFlags f) { return static_cast<std::uint32_t>(f); }
constexpr bool has_asteroid_flag(std::uint32_t flags, AsteroidFlags f) {
  return (flags & asteroid_flag(f)) != 0;
}

// A material's shape rows of kAsteroidShapes are 6*material .. 6*material+5.
enum class AsteroidMaterial : std::uint8_t { Rock = 0, Gold = 1, Ice = 2 };

inline constexpr std::size_t kMaxAsteroidWounds = 6;  // for lists that hits add to

struct AsteroidWound {
  glm::vec3 dir{0.0f};   // unit direction of the wound centre, body frame
  float radius = 0.0f;   // angular radius, radians (at most 0.3)
  float depth = 0.0f;    // at most 0.15
  float weight = 0.0f;   // damage accumulated into this wound
  float fresh = 0.0f;    // seconds of freshness left
};

struct HiddenPickup {
  PickupKind kind = PickupKind::Bomb;
  glm::vec3 inner_position{0.0f};    // relative to the lobe centre, body frame
  std::uint8_t exposed = 0;          // set when a neighbour's death exposes it
  glm::vec3 exposed_position{0.0f};  // zero until exposed
  float phase = 0.0f;                // radians in [0, 2*pi)
};

// One sub-sphere of a compound body. A value type: copies copy its lists.
struct AsteroidLobe {
  glm::vec3 offset{0.0f};  // centre in the body frame
  float radius = 0.0f;
  std::uint8_t shape = 0;  // row of kAsteroidShapes
  std::uint8_t tint = 0;   // 0..2
  float hp = 1.0f;         // spawning gives 3
  std::vector<AsteroidWound> wounds;
  std::uint32_t id = 0;    // index + 1 at creation; unique within the body
  std::vector<std::uint32_t> neighbours;  // ids of touching lobes of this body
  std::vector<HiddenPickup> hidden_pickups;
  float flash = 0.0f;      // seconds of hit flash left
};

// One asteroid as a record, the argument of AsteroidPool::push_back.
struct Asteroid {
  AsteroidState state = AsteroidState::Approaching;
  std::uint8_t shape = 0;        // 0..17
  std::uint8_t piece = 0;        // always 0: the whole body
  std::uint8_t cut_variant = 0;  // 0..3
  std::uint8_t tint = 0;         // 0..2
  AsteroidMaterial material = AsteroidMaterial::Rock;
  float hp = 1.0f;
  glm::vec3 position{0.0f};          // simulation space
  glm::vec3 velocity_or_axis{0.0f};  // velocity while Approaching, else unit orbit axis
  glm::vec3 impulse{0.0f};           // decaying push velocity
  float radius = 0.0f;               // bounds the lobes of a compound body
  float orbit_speed = 0.0f;          // radians per second
  // Body-to-world rotation. glm stores x, y, z, w but its constructor takes
  // w first: glm::quat(w, x, y, z).
  glm::quat orientation{1.0f, 0.0f, 0.0f, 0.0f};
  glm::vec3 spin_axis{0.0f, 1.0f, 0.0f};
  float spin_rate = 0.0f;
  float age = 0.0f;  // seconds since it began orbiting or drifting
  std::vector<AsteroidWound> wounds;  // the body's own (when it has no lobes)
  std::vector<AsteroidLobe> lobes;
  float hit_flash = 0.0f;
  float trail_timer = 0.0f;
  std::uint32_t flags = 0;  // AsteroidFlags bits
  float shield_charges = 0.0f;
};

// A spawn request read by spawn_asteroid.
struct AsteroidSpec {
  AsteroidState state = AsteroidState::Approaching;  // Approaching or Orbiting
  AsteroidMaterial material = AsteroidMaterial::Rock;
  float radius = 0.0f;
  glm::vec3 direction{0.0f};   // unit, from the planet centre to the start point
  float distance = 0.0f;       // start distance for Approaching
  float toughness = 1.0f;      // hit points are 3 * toughness
  glm::vec3 orbit_axis{0.0f};  // squared length below 1e-8: a random axis
  float orbit_speed = 0.0f;    // not above 0: a random speed
  std::uint8_t may_hide_pickup = 0;
  std::uint32_t flags = 0;
};

// One row of kAsteroidShapes.
struct AsteroidShapeParams {
  glm::vec3 axis_scale{1.0f};  // per-axis stretch of the unit mesh
  float amplitude = 0.0f;      // relative radial displacement
  float frequency = 0.0f;      // noise frequency
  std::uint32_t seed = 0;      // noise seed
  std::uint8_t ridged = 0;
};

// Every asteroid of a run as 23 parallel arrays; index i names the same
// asteroid in each. Passes that create bodies while they iterate the live pool
// put them in a staging pool and append it afterwards.
struct AsteroidPool {
  std::vector<glm::vec3> position;
  std::vector<glm::vec3> velocity_or_axis;
  std::vector<glm::vec3> impulse;
  std::vector<float> orbit_speed;
  std::vector<glm::quat> orientation;
  std::vector<glm::vec3> spin_axis;
  std::vector<float> spin_rate;
  std::vector<float> age;
  std::vector<AsteroidState> state;
  std::vector<float> hp;
  std::vector<float> radius;
  std::vector<std::uint8_t> shape;
  std::vector<std::uint8_t> piece;
  std::vector<std::uint8_t> cut_variant;
  std::vector<std::uint8_t> tint;
  std::vector<AsteroidMaterial> material;
  std::vector<std::vector<AsteroidWound>> wounds;
  std::vector<std::vector<AsteroidLobe>> lobes;
  std::vector<float> hit_flash;
  std::vector<float> trail_timer;
  std::vector<float> heat;  // not in the record: 0 on append, never negative
  std::vector<std::uint32_t> flags;
  std::vector<float> shield_charges;

  std::size_t size() const { return position.size(); }
  bool empty() const { return position.empty(); }

  // Appends one entry (lists deep-copied); heat starts at 0.
  void push_back(const Asteroid& a);
  // Appends every entry of `other` in its order; `other` is unchanged.
  void append(const AsteroidPool& other);
  void reserve(std::size_t n);
  // Removes entry i in constant time: the last entry moves into slot i and the
  // removed entry's lists are released. An index past the end does nothing.
  void swap_pop(std::size_t i);
  // Empties every array, releasing the nested lists (start of a run, staging).
  void clear();
};

// Unit body-frame direction of the body's strongest own wound (score
// 6*depth + weight, first on ties), or zero when there is none or i is not an
// entry. Lobe wounds are not looked at.
glm::vec3 strongest_asteroid_wound_dir(const AsteroidPool& pool, std::size_t index);

}  // namespace zelvo
