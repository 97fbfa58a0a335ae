/*
 * Binds the header's engine-generic templates to std::mt19937 and builds the signed helpers on top
 * of them. A draw added or dropped here shifts the later results taken from the same engine.
 */
#include "sim/random.h"

namespace zelvo {

float uniform_float(std::mt19937& rng) { return detail::uniform_float(rng); }

float uniform_float(std::mt19937& rng, float a, float b) {
  const float span = b - a;
  return a + span * detail::uniform_float(rng);
}

std::int32_t uniform_int(std::mt19937& rng, std::int32_t a, std::int32_t b) {
  return detail::uniform_int(rng, a, b);
}

glm::vec3 random_unit_direction(std::mt19937& rng) { return detail::random_unit_direction(rng); }

float signed_unit(std::mt19937& rng) {
  const float u = uniform_float(rng);
  return 2.0f * u - 1.0f;
}

glm::vec3 signed_jitter_zyx(float scale, std::mt19937& rng) {
  // Separate statements pin the draw order z, y, x, while the vector is still returned as x, y, z.
  const float z = scale * signed_unit(rng);
  const float y = scale * signed_unit(rng);
  const float x = scale * signed_unit(rng);
  return {x, y, z};
}

std::size_t weighted_index(std::mt19937& rng, std::span<const double> weights) {
  return detail::weighted_index(rng, weights);
}

}  // namespace zelvo
