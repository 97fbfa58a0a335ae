/*
 * Keeps the pool's parallel arrays at equal length, so that one index stays valid in each of them.
 * Operations that treat the arrays alike (reserve, swap_pop, clear) hand a generic lambda to a
 * single visitor. push_back and append pair each array with its own source, a record field or
 * another pool's array, and so list the arrays themselves; a new array needs a line in all three
 * lists. The wound query only reads the pool.
 */
#include "asteroids/asteroid_pool.h"

#include <glm/geometric.hpp>

namespace zelvo {

namespace {

// Calls f on every array of the pool, in declaration order. Adding an array to
// the pool means adding it here, so no operation can forget one.
template <class Pool, class F>
void for_each_array(Pool& p, F&& f) {
  f(p.position);
  f(p.velocity_or_axis);
  f(p.impulse);
  f(p.orbit_speed);
  f(p.orientation);
  f(p.spin_axis);
  f(p.spin_rate);
  f(p.age);
  f(p.state);
  f(p.hp);
  f(p.radius);
  f(p.shape);
  f(p.piece);
  f(p.cut_variant);
  f(p.tint);
  f(p.material);
  f(p.wounds);
  f(p.lobes);
  f(p.hit_flash);
  f(p.trail_timer);
  f(p.heat);
  f(p.flags);
  f(p.shield_charges);
}

template <class V>
void append_array(V& dst, const V& src) {
  // src must not be dst: inserting a vector's own range into itself is undefined behaviour.
  dst.insert(dst.end(), src.begin(), src.end());
}

}  // namespace

void AsteroidPool::push_back(const Asteroid& a) {
  position.push_back(a.position);
  velocity_or_axis.push_back(a.velocity_or_axis);
  impulse.push_back(a.impulse);
  orbit_speed.push_back(a.orbit_speed);
  orientation.push_back(a.orientation);
  spin_axis.push_back(a.spin_axis);
  spin_rate.push_back(a.spin_rate);
  age.push_back(a.age);
  state.push_back(a.state);
  hp.push_back(a.hp);
  radius.push_back(a.radius);
  shape.push_back(a.shape);
  piece.push_back(a.piece);
  cut_variant.push_back(a.cut_variant);
  tint.push_back(a.tint);
  material.push_back(a.material);
  wounds.push_back(a.wounds);
  lobes.push_back(a.lobes);
  hit_flash.push_back(a.hit_flash);
  trail_timer.push_back(a.trail_timer);
  heat.push_back(0.0f);
  flags.push_back(a.flags);
  shield_charges.push_back(a.shield_charges);
}

void AsteroidPool::append(const AsteroidPool& other) {
  // Appending a pool to itself goes through a copy, because append_array needs distinct vectors.
  // The nested call sees another address and takes the normal path, so 3 entries become 6.
  if (&other == this) {
    const AsteroidPool copy = other;
    append(copy);
    return;
  }
  append_array(position, other.position);
  append_array(velocity_or_axis, other.velocity_or_axis);
  append_array(impulse, other.impulse);
  append_array(orbit_speed, other.orbit_speed);
  append_array(orientation, other.orientation);
  append_array(spin_axis, other.spin_axis);
  append_array(spin_rate, other.spin_rate);
  append_array(age, other.age);
  append_array(state, other.state);
  append_array(hp, other.hp);
  append_array(radius, other.radius);
  append_array(shape, other.shape);
  append_array(piece, other.piece);
  append_array(cut_variant, other.cut_variant);
  append_array(tint, other.tint);
  append_array(material, other.material);
  append_array(wounds, other.wounds);
  append_array(lobes, other.lobes);
  append_array(hit_flash, other.hit_flash);
  append_array(trail_timer, other.trail_timer);
  append_array(heat, other.heat);
  append_array(flags, other.flags);
  append_array(shield_charges, other.shield_charges);
}

void AsteroidPool::reserve(std::size_t n) {
  for_each_array(*this, [n](auto& v) { v.reserve(n); });
}

// Order is not kept: removing entry 1 of A B C D leaves A D C. A loop that removes as it goes
// should run from the highest index down, or it skips the entry moved into the hole.
void AsteroidPool::swap_pop(std::size_t i) {
  // The size is read once up front, because size() looks at position, which is the first array to
  // shrink.
  const std::size_t n = size();
  if (i >= n) return;
  const std::size_t last = n - 1;
  for_each_array(*this, [i, last](auto& v) {
    if (i != last) v[i] = std::move(v[last]);
    v.pop_back();
  });
}

void AsteroidPool::clear() {
  for_each_array(*this, [](auto& v) { v.clear(); });
}

glm::vec3 strongest_asteroid_wound_dir(const AsteroidPool& pool, std::size_t index) {
  if (index >= pool.wounds.size()) return glm::vec3(0.0f);
  const AsteroidWound* best = nullptr;
  // Starting below zero lets a wound scoring exactly 0 still be chosen. Depth counts heavily:
  // depth 0.15 with weight 1 scores 1.9 and beats depth 0.05 with weight 1.5, at 1.8.
  float best_score = -1.0f;
  for (const AsteroidWound& w : pool.wounds[index]) {
    const float score = 6.0f * w.depth + w.weight;
    if (score > best_score && glm::length(w.dir) > 1e-5f) {
      best_score = score;
      best = &w;
    }
  }
  return best != nullptr ? glm::normalize(best->dir) : glm::vec3(0.0f);
}

}  // namespace zelvo
