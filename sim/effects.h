#pragma once
// The particle and shockwave rings: bounded effect pools that many writers
// append to every frame. Once full, new records overwrite old ones in rotation
// (a burst never needs memory beyond the fixed capacity).

#include <cstddef>
#include <cstdint>
#include <vector>

#include <glm/vec3.hpp>

namespace zelvo {

inline constexpr std::size_t kParticleCapacity = 1024;
inline constexpr std::size_t kShockwaveCapacity = 32;

struct Particle {
  glm::vec3 position{0.0f};  // simulation space
  glm::vec3 velocity{0.0f};  // units per second
  glm::vec3 color{0.0f};     // HDR, components above 1 are normal
  float life = 0.0f;         // seconds left; removed at 0 or less
  float max_life = 0.0f;     // the life it started with
  float size = 0.0f;         // world units
  float extra = 0.0f;        // handed to the particle shaders
  std::uint8_t flag_a = 0;
  std::uint8_t flag_b = 0;
};

// A request to ParticlePool::spawn: a Particle without max_life.
struct ParticleSpawn {
  glm::vec3 position{0.0f};
  glm::vec3 velocity{0.0f};
  glm::vec3 color{0.0f};
  float life = 0.0f;
  float size = 0.0f;
  float extra = 0.0f;
  std::uint8_t flag_a = 0;
  std::uint8_t flag_b = 0;
};

// The ring rule, the same for both pools: append while there is room; once
// full, overwrite the slot at `cursor`, which then advances and wraps. Removing
// expired records never moves `cursor`, so after a removal the ring appends
// again and later overwrites resume where the cursor stood.
struct ParticlePool {
  std::vector<Particle> items;
  std::uint64_t cursor = 0;

  // max_life becomes the request's life, or 1 when that is not above 0.
  void spawn(const ParticleSpawn& request);
  // For writers that build the whole record themselves (max_life included).
  void push(const Particle& particle);
};

struct Shockwave {
  glm::vec3 position{0.0f};  // centre, simulation space
  float start_radius = 0.0f;
  float end_radius = 0.0f;   // the radius grows linearly over the lifetime
  float age = 0.0f;
  float lifetime = 0.0f;
  glm::vec3 color{0.0f};
  float strength = 0.0f;     // 0.1 to 2
};

struct ShockwavePool {
  std::vector<Shockwave> items;
  std::uint64_t cursor = 0;

  void push(const Shockwave& shockwave);
};

// One expanding ring sized by `size` and `strength` (strength is clamped).
// Draws no random numbers.
void emit_shockwave(ShockwavePool& pool, glm::vec3 position, float size, glm::vec3 color,
                    float strength);

// The playing step's ageing, particles first: move and age every particle,
// age every shockwave, then drop the expired ones keeping the others' order.
// Does nothing unless dt > 0 (paused frames, and a non-finite dt, age nothing).
void age_effects(ParticlePool& particles, ShockwavePool& shockwaves, float dt);

}  // namespace zelvo
