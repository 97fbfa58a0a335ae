#pragma once
// Records the simulation shares with the asteroid field and the shell: the
// player's shots and weapons, pickup drop requests, the enemy archetypes and
// the outcome of a frame tick.

#include <array>
#include <cstddef>
#include <cstdint>

#include <glm/vec3.hpp>

namespace zelvo {

// ---------------------------------------------------------------- weapons

enum class WeaponType : std::uint8_t { Orbital = 0, Beam = 1, Shock = 2 };
inline constexpr std::size_t kWeaponCount = 3;

// One player shot. The simulation moves its shots before the hit passes run,
// so previous_position -> position is the segment the shot swept this step.
struct Projectile {
  WeaponType weapon = WeaponType::Orbital;
  glm::vec3 position{0.0f};           // simulation space
  glm::vec3 previous_position{0.0f};  // before this step's movement
  float life = 0.0f;                  // seconds left; 0 or less means spent
  glm::vec3 orbit_axis{0.0f};         // unit axis of its great-circle orbit
  float angular_speed = 0.0f;         // radians per second while holding
  glm::vec3 velocity{0.0f};           // straight-flight velocity, units/s
  float gravity_hold = 0.0f;          // seconds of orbiting left
  // Kills the shot may still pass through. Signed on purpose: an unsigned
  // count decremented at 0 wraps to 255 and the shot never dies. Decrement
  // only through spend_pierce.
  std::int8_t pierce = 0;
};

// Spends one pierce when any is left and says whether the shot passes
// through; false means the hit consumes the shot.
inline bool spend_pierce(Projectile& shot) {
  if (shot.pierce > 0) {
    --shot.pierce;
    return true;
  }
  return false;
}

// Gravity hold in seconds given to newly fired shots (the developer panel
// edits it; it belongs to the program, not to a run). Named fields rather than
// an array: its order (orbital, shock, beam, turret) is not the WeaponType
// order, so it must never be indexed with a WeaponType.
struct WeaponGravityConfig {
  float orbital = 1e9f;
  float shock = 0.0f;
  float beam = 0.0f;
  float turret = 1e9f;
};

// The process-wide settings; assign WeaponGravityConfig{} to restore them.
WeaponGravityConfig& weapon_gravity_config();

// The hold a new player shot of this weapon takes (0 for an unknown value).
float gravity_hold_for(WeaponType weapon);

// ---------------------------------------------------------------- pickups

enum class PickupKind : std::uint8_t { Bomb = 0, Rapid = 1 };

// A pickup drop request: the asteroid field appends these, the simulation
// turns each into a free pickup later in the same step.
struct PickupSpawn {
  glm::vec3 position{0.0f};  // simulation space, on the orbit shell
  PickupKind kind = PickupKind::Bomb;
};

// ---------------------------------------------------------------- enemies

enum class EnemyArchetype : std::uint8_t {
  Skimmer = 0,
  Driller = 1,
  Hunter = 2,
  Turret = 3,
  Swarmer = 4,
  Minelayer = 5,
};
inline constexpr std::size_t kEnemyArchetypeCount = 6;

// How an enemy starts moving.
enum class EnemyInitialMotion : std::uint8_t { AtRest = 0, AlongShell = 1, TowardCentre = 2 };

struct EnemyArchetypeInfo {
  std::int32_t material;  // default AsteroidMaterial (rock 0, gold 1, ice 2)
  float hp;
  float hit_radius;       // what shots must reach
  float contact_radius;   // closer to the ship than this destroys the enemy
  float spawn_radius;     // distance from the planet's centre at spawn
  float speed;            // units per second
  EnemyInitialMotion initial_motion;
};

inline constexpr std::array<EnemyArchetypeInfo, kEnemyArchetypeCount> kEnemyArchetypes = {{
    {0, 3.0f, 0.15f, 0.18f, 2.48f, 2.4f, EnemyInitialMotion::AlongShell},     // skimmer
    {1, 4.0f, 0.2f, 0.18f, 15.0f, 0.7f, EnemyInitialMotion::TowardCentre},    // driller
    {0, 20.0f, 0.18f, 0.22f, 2.48f, 3.2f, EnemyInitialMotion::AtRest},        // hunter
    {0, 10.0f, 0.16f, 0.18f, 2.48f, 0.0f, EnemyInitialMotion::AtRest},        // turret
    {0, 1.0f, 0.08f, 0.1f, 2.48f, 3.8f, EnemyInitialMotion::AtRest},          // swarmer
    {1, 5.0f, 0.16f, 0.18f, 2.48f, 2.4f, EnemyInitialMotion::AlongShell},     // minelayer
}};

// The only way to read kEnemyArchetypes by kind: an archetype byte above 5
// (a corrupt record) gives null instead of reading past the table.
inline const EnemyArchetypeInfo* enemy_archetype_info(EnemyArchetype archetype) {
  const auto i = static_cast<std::size_t>(archetype);
  return i < kEnemyArchetypes.size() ? &kEnemyArchetypes[i] : nullptr;
}

// ---------------------------------------------------------------- tick result

// What one frame tick reports to the shell.
struct GameOutcome {
  bool run_over = false;
  bool victory = false;  // the finale was cleared
};

}  // namespace zelvo
