// Whole runs played headless, title to end screen, by a scripted pilot: aim at
// the nearest target, fire, bomb when crowded. They check the run as a whole:
// the director's phases lead to the finale, clearing it wins, losing the last
// life loses, and the world stays sane throughout.

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include <glm/geometric.hpp>
#include <glm/gtc/quaternion.hpp>
#include <gtest/gtest.h>

#include "sim/game_simulation.h"

namespace zelvo {
namespace {

constexpr glm::vec3 kShip{0.0f, 2.48f, 0.0f};
constexpr float kFrame = 1.0f / 60.0f;

bool finite(const glm::vec3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

// The pilot sees the world as the player does, in render space, and plays
// through the shell's inputs only: it steers toward the nearest body (so a rock
// orbiting far around the shell is chased down, not waited for), aims and fires
// at the nearest one within reach, and bombs when crowded.
struct Pilot {
  int frame = 0;
  bool bombed_last_frame = false;

  TickInputs next(const GameSimulation& sim, float dt, float app_time) {
    TickInputs in{};
    in.dt = dt;
    in.time = app_time;
    in.playing = true;
    ++frame;

    const glm::mat3 r = glm::mat3_cast(sim.player.orientation);
    float best = 1e9f;
    glm::vec3 target{0.0f};
    float nearest_any = 1e9f;
    glm::vec3 chase{0.0f};
    int crowd = 0;
    auto consider = [&](const glm::vec3& sim_pos) {
      const glm::vec3 p = r * sim_pos;
      const float len = glm::length(p);
      if (len < 1e-4f) return;
      const glm::vec3 on_shell = p * (2.48f / len);
      const float d = glm::length(on_shell - kShip);
      if (d < nearest_any) {
        nearest_any = d;
        chase = on_shell;
      }
      if (len > 3.6f) return;  // still far out: shots on the shell cannot reach it
      if (d < 0.9f) ++crowd;
      if (d < best) {
        best = d;
        target = on_shell;
      }
    };
    for (std::size_t i = 0; i < sim.asteroids.size(); ++i) {
      if (sim.asteroids.state[i] != AsteroidState::Drifting) consider(sim.asteroids.position[i]);
    }
    for (const Enemy& e : sim.enemies.items) consider(e.position);

    if (best < 1e9f) {
      in.aim_point = target;
      in.fire = frame % 3 == 0;  // bursts keep the shot count sane without a cooldown
      const glm::vec3 tangent(target.x, 0.0f, target.z);
      if (glm::length(tangent) > 1e-3f) {
        in.input.has_aim_heading = true;
        in.input.aim_heading = std::atan2(-tangent.x, -tangent.z);
      }
    }
    // Steering turns the world about a render-space axis (move_y, 0, move_x):
    // a body at tangent offset (x, z) from the ship comes closer under the axis
    // (-z, 0, x). Within firing distance the pilot holds still and shoots.
    const glm::vec2 offset(chase.x, chase.z);
    const float offset_len = glm::length(offset);
    if (nearest_any < 1e9f && nearest_any > 0.6f && offset_len > 1e-3f) {
      in.input.move_x = -offset.x / offset_len;
      in.input.move_y = offset.y / offset_len;
    }
    // The bomb key reports a press (rising edge), so it is let go in between.
    in.bomb = crowd >= 3 && !bombed_last_frame;
    bombed_last_frame = in.bomb;
    return in;
  }
};

// The rules that hold in every frame of every run.
void check_frame(const GameSimulation& sim, const GameOutcome& out, bool lost_long_enough, int frame) {
  SCOPED_TRACE(::testing::Message() << "frame " << frame);
  EXPECT_LE(sim.particles.items.size(), kParticleCapacity);
  EXPECT_LE(sim.shockwaves.items.size(), kShockwaveCapacity);
  EXPECT_GE(sim.multiplier, 1);
  EXPECT_LE(sim.multiplier, 8);
  EXPECT_GE(sim.lives, 0);
  EXPECT_GE(sim.bombs, 0);
  EXPECT_TRUE(!sim.finale_cleared || sim.finale_active);
  EXPECT_LE(sim.director.phases_completed, 10) << "the director stops when the finale begins";
  EXPECT_TRUE(finite(sim.ship_position()));
  for (std::size_t i = 0; i < sim.asteroids.size(); ++i) {
    EXPECT_TRUE(finite(sim.asteroids.position[i]));
    EXPECT_TRUE(std::isfinite(sim.asteroids.radius[i]));
    // Nothing flies off: every body starts at 15 at most and comes in.
    EXPECT_LT(glm::length(sim.asteroids.position[i]), 16.0f);
  }
  for (const Enemy& e : sim.enemies.items) EXPECT_TRUE(finite(e.position));
  for (const Projectile& p : sim.projectiles) EXPECT_TRUE(finite(p.position));
  for (const EnemyProjectile& p : sim.enemy_projectiles.items) EXPECT_TRUE(finite(p.position));
  for (const Particle& p : sim.particles.items) EXPECT_TRUE(finite(p.position));
  // A won run is reported in the frame the finale is found clear (and never
  // together with a lost life); a lost one only once 1.8 s have passed.
  if (out.victory) {
    EXPECT_TRUE(out.run_over);
    EXPECT_TRUE(sim.finale_cleared);
    EXPECT_FALSE(sim.game_over);
  }
  if (out.run_over && !out.victory) {
    EXPECT_TRUE(sim.game_over);
    EXPECT_TRUE(lost_long_enough);
  }
}

struct RunResult {
  GameOutcome outcome{};
  bool reached_finale = false;
  std::int32_t phases_completed = 0;
  float game_time = 0.0f;
  std::uint64_t score = 0;
  std::int32_t lives = 0;
};

// One run from reset to the first frame that reports it over (or the time limit).
// Frame steps are unclamped by design, so whole runs also meet hitches: every
// `hitch_every`-th frame lasts `hitch_dt` instead of a sixtieth of a second.
struct Pace {
  int hitch_every = 0;
  float hitch_dt = kFrame;

  float step(int frame) const {
    return hitch_every > 0 && frame % hitch_every == hitch_every - 1 ? hitch_dt : kFrame;
  }
};

// One run from reset to the first frame that reports it over (or the time limit).
RunResult play(GameSimulation& sim, std::int32_t lives, float time_limit, float& app_time, Pace pace = {}) {
  sim.reset();
  sim.lives = lives;
  sim.no_weapon_cooldown = true;
  Pilot pilot;
  RunResult result;
  // The loss is reported once the steps from the losing frame on (that frame's
  // own step included) add up to the delay.
  float since_loss = -1.0f;
  std::uint64_t last_score = 0;
  for (int k = 0; sim.run_time < time_limit; ++k) {
    const float dt = pace.step(k);
    const TickInputs in = pilot.next(sim, dt, app_time);
    sim.aim_point = in.aim_point;
    const GameOutcome out = sim.tick(in);
    (void)sim.build_render_scene(app_time, true);
    app_time += dt;
    if (sim.game_over) since_loss = since_loss < 0.0f ? dt : since_loss + dt;
    result.reached_finale = result.reached_finale || sim.finale_active;
    if (!::testing::Test::HasFailure()) {
      check_frame(sim, out, since_loss >= 1.8f - 1e-3f, k);
      EXPECT_GE(sim.score, last_score) << "frame " << k << ": the score never falls within a run";
    }
    last_score = sim.score;
    if (out.run_over) {
      result.outcome = out;
      break;
    }
  }
  result.phases_completed = sim.director.phases_completed;
  result.game_time = sim.run_time;
  result.score = sim.score;
  result.lives = sim.lives;
  return result;
}

std::unique_ptr<GameSimulation> seeded(unsigned seed) {
  auto sim = std::make_unique<GameSimulation>();
  sim->rng.seed(seed);
  return sim;
}

// The shell's end screen: it keeps ticking with playing off.
GameOutcome end_screen_tick(GameSimulation& sim, float& app_time) {
  TickInputs in{};
  in.dt = kFrame;
  in.time = app_time;
  app_time += kFrame;
  return sim.tick(in);
}

// A count from the environment, for longer runs by hand or shorter ones under
// the sanitizers; anything unreadable keeps the default.
long count_from_env(const char* name, long fallback) {
  const char* text = std::getenv(name);
  if (text == nullptr || *text == '\0') return fallback;
  char* end = nullptr;
  const long n = std::strtol(text, &end, 10);
  return *end == '\0' && n >= 1 && n <= 100000 ? n : fallback;
}

// Victory must not hang on one seed's luck: every seed of the set is won
// (sixteen unless ZELVO_VICTORY_SEEDS says otherwise).
class WholeRunVictory : public ::testing::TestWithParam<unsigned> {};

TEST_P(WholeRunVictory, PilotWithExtraLivesReachesTheFinaleAndWins) {
  auto sim = seeded(GetParam());
  float app_time = 0.0f;
  const RunResult r = play(*sim, 100, 900.0f, app_time);
  EXPECT_TRUE(r.reached_finale);
  EXPECT_EQ(r.phases_completed, 10);
  EXPECT_TRUE(r.outcome.run_over);
  EXPECT_TRUE(r.outcome.victory);
  EXPECT_GT(r.score, 0u);
  EXPECT_GT(r.lives, 0);
  EXPECT_TRUE(sim->finale_cleared);
  EXPECT_STREQ(sim->banner, "FINALE");
  // Reported once: the end screen's ticks report nothing more.
  EXPECT_FALSE(end_screen_tick(*sim, app_time).run_over);
}

INSTANTIATE_TEST_SUITE_P(Seeds, WholeRunVictory,
                         ::testing::Range(4242u, 4242u + static_cast<unsigned>(count_from_env("ZELVO_VICTORY_SEEDS", 16))),
                         [](const ::testing::TestParamInfo<unsigned>& case_info) {
                           return std::to_string(case_info.param);
                         });

TEST(WholeRun, PilotWithTwoLivesIsDefeatedAndTheLossIsReportedUntilReset) {
  auto sim = seeded(6u);
  float app_time = 0.0f;
  const RunResult r = play(*sim, 2, 900.0f, app_time);
  EXPECT_TRUE(r.outcome.run_over);
  EXPECT_FALSE(r.outcome.victory);
  EXPECT_EQ(r.lives, 0);
  EXPECT_TRUE(sim->game_over);
  EXPECT_FALSE(sim->finale_cleared);
  EXPECT_GE(sim->game_over_delay, 1.8f);
  // A lost run keeps reporting on the end screen, and stops with the next run.
  for (int i = 0; i < 3; ++i) {
    const GameOutcome out = end_screen_tick(*sim, app_time);
    EXPECT_TRUE(out.run_over);
    EXPECT_FALSE(out.victory);
  }
  sim->reset();
  EXPECT_FALSE(end_screen_tick(*sim, app_time).run_over);
}

// Single long frames among normal ones: the world stays sane through a quarter
// second, a second and five seconds of simulated time in one step.
struct HitchCase {
  unsigned seed;
  std::int32_t lives;
  Pace pace;
};

class WholeRunHitches : public ::testing::TestWithParam<HitchCase> {};

TEST_P(WholeRunHitches, LongFramesKeepTheWorldSane) {
  const HitchCase c = GetParam();
  auto sim = seeded(c.seed);
  float app_time = 0.0f;
  const RunResult r = play(*sim, c.lives, 300.0f, app_time, c.pace);
  EXPECT_GT(r.game_time, 0.0f);
  EXPECT_GT(r.score, 0u);
}

INSTANTIATE_TEST_SUITE_P(Steps, WholeRunHitches,
                         ::testing::Values(HitchCase{21u, 100, Pace{97, 0.25f}}, HitchCase{22u, 3, Pace{301, 1.0f}},
                                           HitchCase{23u, 100, Pace{601, 5.0f}}, HitchCase{24u, 2, Pace{149, 5.0f}}),
                         [](const ::testing::TestParamInfo<HitchCase>& case_info) {
                           const HitchCase& c = case_info.param;
                           return "seed" + std::to_string(c.seed) + "_hitch" +
                                  std::to_string(std::lround(c.pace.hitch_dt * 1000.0f)) + "ms";
                         });

// Consecutive runs on one simulation, as the shell plays them: each run's
// director gets a fresh seed while the simulation's engine carries on, checked
// frame by frame. ZELVO_SOAK_SEEDS (how many seeds, from 11 on) and
// ZELVO_SOAK_SECONDS (game seconds per seed) make a longer soak by hand; the
// default is four seeds of four minutes.
struct SoakCase {
  unsigned seed;
  std::int32_t lives;
};

float soak_seconds() {
  const char* text = std::getenv("ZELVO_SOAK_SECONDS");
  if (text == nullptr || *text == '\0') return 240.0f;
  char* end = nullptr;
  const float v = std::strtof(text, &end);
  return *end == '\0' && v >= 1.0f && v <= 1e6f ? v : 240.0f;
}

std::vector<SoakCase> soak_cases() {
  std::vector<SoakCase> cases{{11u, 100}, {12u, 2}, {13u, 100}, {14u, 3}};
  const long n = count_from_env("ZELVO_SOAK_SEEDS", 0);
  if (n == 0) return cases;
  // Extra lives on every other seed, so both victories and defeats are soaked.
  constexpr std::int32_t kLives[] = {100, 2, 100, 3};
  cases.clear();
  for (long i = 0; i < n; ++i) cases.push_back({11u + static_cast<unsigned>(i), kLives[i % 4]});
  return cases;
}

class WholeRunSoak : public ::testing::TestWithParam<SoakCase> {};

TEST_P(WholeRunSoak, ConsecutiveRunsKeepTheWorldSane) {
  const SoakCase c = GetParam();
  const float total = soak_seconds();
  auto sim = seeded(c.seed);
  float app_time = 0.0f;
  float played = 0.0f;
  int runs = 0;
  int victories = 0;
  while (played < total && !::testing::Test::HasFailure()) {
    const RunResult r = play(*sim, c.lives, total - played, app_time);
    played += r.game_time;
    ++runs;
    if (r.outcome.victory) ++victories;
    if (!r.outcome.run_over) break;  // time is up mid-run
    (void)end_screen_tick(*sim, app_time);
  }
  EXPECT_GE(runs, 1);
  EXPECT_GE(played, total - 1.0f);
  if (c.lives >= 100 && total >= 240.0f) {
    EXPECT_GE(victories, 1) << "with extra lives the pilot wins within four minutes";
  }
}

INSTANTIATE_TEST_SUITE_P(Seeds, WholeRunSoak, ::testing::ValuesIn(soak_cases()),
                         [](const ::testing::TestParamInfo<SoakCase>& case_info) {
                           return "seed" + std::to_string(case_info.param.seed) + "_lives" +
                                  std::to_string(case_info.param.lives);
                         });

}  // namespace
}  // namespace zelvo
