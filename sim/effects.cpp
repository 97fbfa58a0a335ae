/*
 * Fills the two bounded effect pools and ages their records until they expire. Both pools append
 * through one shared ring helper, and the spawn and emit functions only build a record before
 * pushing it. Ageing erases expired records, which shrinks the vector, so later pushes append
 * again before any overwrite.
 */
#include "sim/effects.h"

#include <algorithm>

namespace zelvo {

namespace {

template <class T>
void ring_push(std::vector<T>& items, std::uint64_t& cursor, std::size_t capacity, const T& record) {
  if (items.size() < capacity) {
    items.push_back(record);
    return;
  }
  // The cursor is always below the capacity; the modulo only keeps a cursor
  // written from outside from indexing past the ring.
  const auto slot = static_cast<std::size_t>(cursor % capacity);
  // After removals have shifted the records, this slot need not hold the oldest one.
  items[slot] = record;
  cursor = (slot + 1) % capacity;
}

}  // namespace

void ParticlePool::spawn(const ParticleSpawn& request) {
  Particle p;
  p.position = request.position;
  p.velocity = request.velocity;
  p.color = request.color;
  p.life = request.life;
  p.max_life = request.life > 0.0f ? request.life : 1.0f;
  p.size = request.size;
  p.extra = request.extra;
  p.flag_a = request.flag_a;
  p.flag_b = request.flag_b;
  push(p);
}

void ParticlePool::push(const Particle& particle) {
  ring_push(items, cursor, kParticleCapacity, particle);
}

void ShockwavePool::push(const Shockwave& shockwave) {
  ring_push(items, cursor, kShockwaveCapacity, shockwave);
}

void emit_shockwave(ShockwavePool& pool, glm::vec3 position, float size, glm::vec3 color,
                    float strength) {
  // Radius and lifetime use this narrower clamp, while the stored strength has its own. Size 1 and
  // strength 1 give radii 0.85 to 5.1 over 0.38 s.
  const float k = std::clamp(strength, 0.0f, 1.5f);
  Shockwave s;
  s.position = position;
  s.start_radius = std::max(0.05f, 0.85f * size);
  s.end_radius = (2.5f * k + 3.5f) * s.start_radius;
  s.age = 0.0f;
  s.lifetime = 0.16f * k + 0.22f;
  s.color = color;
  s.strength = std::clamp(strength, 0.1f, 2.0f);
  pool.push(s);
}

void age_effects(ParticlePool& particles, ShockwavePool& shockwaves, float dt) {
  if (!(dt > 0.0f)) return;
  for (Particle& p : particles.items) {
    p.position += p.velocity * dt;
    p.life -= dt;
  }
  std::erase_if(particles.items, [](const Particle& p) { return p.life <= 0.0f; });
  for (Shockwave& s : shockwaves.items) s.age += dt;
  std::erase_if(shockwaves.items, [](const Shockwave& s) { return s.age >= s.lifetime; });
}

}  // namespace zelvo
