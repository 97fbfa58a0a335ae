/*
 * Checks the danger level in separate stages: the threat score computed from a set of inputs, the
 * level that a score leads to, and the ring of particles shown as a warning. The level depends on
 * its own previous value as well as on the threat, so it is tested both as a from-to table and as
 * one running sequence.
 */
#include <cmath>

#include <glm/geometric.hpp>
#include <gtest/gtest.h>

#include "sim/danger.h"
#include "sim/effects.h"

namespace zelvo {
namespace {

TEST(DangerLevel, ThreatWeighsTheFieldAndTheSecondHalfOfThePhase) {
  struct Case {
    DangerInputs in;
    float threat;
  };
  // The rows fit 0.8 per unit of the first input, 3 of the second, 5 of the third and 16 *
  // (pressure - 0.5) held to 0..8, so 0.75 gives 4 and 3.0 still gives 8. A true last input forces
  // 0 whatever the rest say.
  const Case cases[] = {
      {{10, 2, 3, 0.9f, true}, 0.0f},
      {{0, 0, 0, 0.0f, false}, 0.0f},
      {{5, 0, 0, 0.0f, false}, 4.0f},
      {{0, 1, 0, 0.4f, false}, 3.0f},
      {{0, 0, 2, 0.5f, false}, 10.0f},
      {{0, 0, 0, 0.75f, false}, 4.0f},
      {{0, 0, 0, 1.0f, false}, 8.0f},
      {{0, 0, 0, 3.0f, false}, 8.0f},
      {{10, 2, 1, 1.0f, false}, 8.0f + 6.0f + 5.0f + 8.0f},
  };
  for (const Case& c : cases) {
    EXPECT_FLOAT_EQ(compute_threat(c.in), c.threat)
        << c.in.approaching << " " << c.in.enemies << " " << c.in.pending_batches << " " << c.in.pressure;
  }
}

TEST(DangerLevel, HysteresisTable) {
  struct Case {
    DangerState from;
    float threat;
    DangerState to;
  };
  // Each level is entered at a higher threat than it is left: Alert from 6 and out below 4, Danger
  // from 18 and out below 14. So 14 keeps Danger but lifts Quiet only to Alert.
  const Case cases[] = {
      {DangerState::Quiet, 18.0f, DangerState::Danger}, {DangerState::Quiet, 14.0f, DangerState::Alert},
      {DangerState::Quiet, 6.0f, DangerState::Alert},   {DangerState::Quiet, 5.9f, DangerState::Quiet},
      {DangerState::Quiet, 4.0f, DangerState::Quiet},   {DangerState::Alert, 18.0f, DangerState::Danger},
      {DangerState::Alert, 17.9f, DangerState::Alert},  {DangerState::Alert, 4.0f, DangerState::Alert},
      {DangerState::Alert, 3.9f, DangerState::Quiet},   {DangerState::Danger, 14.0f, DangerState::Danger},
      {DangerState::Danger, 13.9f, DangerState::Alert}, {DangerState::Danger, 4.0f, DangerState::Alert},
      {DangerState::Danger, 3.9f, DangerState::Quiet},  {DangerState::Danger, 0.0f, DangerState::Quiet},
  };
  for (const Case& c : cases) {
    DangerState s = c.from;
    const bool changed = classify_danger(s, c.threat);
    EXPECT_EQ(s, c.to) << "from " << int(c.from) << " at " << c.threat;
    EXPECT_EQ(changed, c.from != c.to);
  }
  // A state that is no known level stays as it is and reports no change, even at a threat that
  // would otherwise mean Danger.
  DangerState odd = static_cast<DangerState>(7);
  EXPECT_FALSE(classify_danger(odd, 100.0f));
  EXPECT_EQ(odd, static_cast<DangerState>(7));
}

TEST(DangerLevel, RisingAndFallingThreatWalksTheLevels) {
  DangerState s = DangerState::Quiet;
  // The 5.0 comes twice with different results: below 6 it leaves Quiet alone, but on the way down
  // it is not below 4, so Alert holds.
  const float threats[] = {5.0f, 20.0f, 10.0f, 5.0f, 3.0f};
  const DangerState levels[] = {DangerState::Quiet, DangerState::Danger, DangerState::Alert, DangerState::Alert,
                                DangerState::Quiet};
  for (int i = 0; i < 5; ++i) {
    classify_danger(s, threats[i]);
    EXPECT_EQ(s, levels[i]) << "step " << i;
  }
}

TEST(DangerLevel, WarningRingCirclesThePlanet) {
  ParticlePool particles;
  emit_danger_ring(particles);
  ASSERT_EQ(particles.items.size(), 14u);
  for (std::size_t k = 0; k < particles.items.size(); ++k) {
    const Particle& p = particles.items[k];
    EXPECT_NEAR(glm::length(p.position), 2.1f, 1e-5f);
    EXPECT_FLOAT_EQ(p.position.y, 0.0f);
    // Particles are stored in order of angle, 1/14 of a turn apart from +X toward +Z; k = 7 lands
    // at x = -2.1.
    const float alpha = 6.2831853f * static_cast<float>(k) / 14.0f;
    EXPECT_NEAR(p.position.x, 2.1f * std::cos(alpha), 1e-5f);
    EXPECT_NEAR(p.position.z, 2.1f * std::sin(alpha), 1e-5f);
    EXPECT_EQ(p.color, glm::vec3(4.5f, 0.5f, 0.3f));
    EXPECT_FLOAT_EQ(p.life, 1.2f);
    EXPECT_FLOAT_EQ(p.max_life, 1.2f);
    EXPECT_FLOAT_EQ(p.size, 0.55f);
    EXPECT_EQ(p.flag_a, 1);
    EXPECT_EQ(p.flag_b, 0);
  }
}

}  // namespace
}  // namespace zelvo
