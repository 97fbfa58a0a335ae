// The danger level: threat, hysteresis and the warning ring.

#include "sim/danger.h"

#include <algorithm>
#include <cmath>

#include <glm/gtc/constants.hpp>
#include <glm/vec3.hpp>

#include "sim/effects.h"

namespace zelvo {

float compute_threat(const DangerInputs& in) {
  if (in.suppressed) return 0.0f;
  // Stays 0 up to a pressure of 0.5, then climbs to 1: a pressure of 0.75 gives 0.5 and adds 4 to
  // the threat. The full 8 alone reaches Alert but not Danger.
  const float timer = std::clamp((in.pressure - 0.5f) * 2.0f, 0.0f, 1.0f);
  return static_cast<float>(in.approaching) * 0.8f + static_cast<float>(in.enemies) * 3.0f +
         static_cast<float>(in.pending_batches) * 5.0f + timer * 8.0f;
}

bool classify_danger(DangerState& state, float threat) {
  DangerState next = state;
  // Danger is entered at 18 but held down to 14, and Alert is entered at 6 but held down to 4. A
  // threat of 16 therefore keeps Danger, yet leaves Alert where it is.
  switch (state) {
    case DangerState::Quiet:
      next = threat >= 18.0f ? DangerState::Danger : threat >= 6.0f ? DangerState::Alert : DangerState::Quiet;
      break;
    case DangerState::Alert:
      next = threat >= 18.0f ? DangerState::Danger : threat >= 4.0f ? DangerState::Alert : DangerState::Quiet;
      break;
    case DangerState::Danger:
      next = threat >= 14.0f ? DangerState::Danger : threat >= 4.0f ? DangerState::Alert : DangerState::Quiet;
      break;
  }
  const bool changed = next != state;
  state = next;
  return changed;
}

void emit_danger_ring(ParticlePool& particles) {
  for (int k = 0; k < 14; ++k) {
    const float alpha = glm::two_pi<float>() * static_cast<float>(k) / 14.0f;
    Particle p{};
    p.position = glm::vec3(2.1f * std::cos(alpha), 0.0f, 2.1f * std::sin(alpha));
    p.velocity = glm::vec3(0.0f);
    p.color = glm::vec3(4.5f, 0.5f, 0.3f);
    p.life = 1.2f;
    // push stores the record as given, so max_life must be set here along with life.
    p.max_life = 1.2f;
    p.size = 0.55f;
    p.extra = 0.0f;
    p.flag_a = 1;
    p.flag_b = 0;
    particles.push(p);
  }
}

}  // namespace zelvo
