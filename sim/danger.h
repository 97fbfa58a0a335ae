#pragma once
// The danger level: a three-step reading of how threatening the field is,
// recomputed every tick with hysteresis. Rising to Danger sends a warning ring
// of particles around the planet.

#include <cstdint>

namespace zelvo {

struct ParticlePool;

enum class DangerState : std::uint8_t { Quiet = 0, Alert = 1, Danger = 2 };

struct DangerInputs {
  std::int32_t approaching = 0;      // asteroids still flying in
  std::int32_t enemies = 0;          // live enemies
  std::int32_t pending_batches = 0;  // batches of the current phase not yet emitted
  float pressure = 0.0f;             // how far the phase has run, 0..1
  bool suppressed = false;           // outside play or between phases
};

// 0 when suppressed; otherwise a weighted sum in which the phase timer only
// counts during the second half of the phase.
float compute_threat(const DangerInputs& inputs);

// Moves the level by the threat with hysteresis; true when it changed. A stored
// value outside the three levels is left alone.
bool classify_danger(DangerState& state, float threat);

// Fourteen warning particles on a circle of radius 2.1 about the planet's Y axis.
void emit_danger_ring(ParticlePool& particles);

}  // namespace zelvo
