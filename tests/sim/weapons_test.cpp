/*
 * Checks shots from launch to expiry. set_projectile_orbit_and_vel turns a position, aim and speed
 * into an orbit axis, angular speed and velocity; step_player_projectiles then turns the shot
 * about that axis while its gravity hold lasts, flies it straight afterwards and removes it when
 * its life runs out. fire_active_weapon launches such shots with per-weapon speed, life and
 * pierce, and stores them in the player's simulation space. Some tests advance a copy of the
 * random engine in parallel, so a changed number of draws fails at once.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include <glm/geometric.hpp>

#include "sim/game_simulation.h"
#include "sim/random.h"
#include "sim/weapons.h"
#include "tests/sim/sim_test_util.h"

namespace zelvo {
namespace {

using test::seeded_sim;

const glm::vec3 kMuzzle(0.0f, 2.58f, 0.0f);

TEST(ProjectileOrbit, LaunchCases) {
  struct Case {
    glm::vec3 pos, dir;
    float speed;
    glm::vec3 axis;
    float angular_speed;
    glm::vec3 velocity;
  };
  // The axis is the normalised cross product of position and aim, and the angular speed is speed
  // over radius: (0, 2, 0) x (0, 0, -1) = (-2, 0, 0) gives -X, and 4 / 2 = 2 rad/s. The slanted
  // case keeps the full speed of 1 along the tangent. When the cross product vanishes, the axis
  // defaults to +Y with no turning, and a zero aim flies along +Z.
  const Case cases[] = {
      // Along the shell: the orbit through the muzzle, tangent velocity.
      {{0.0f, 2.0f, 0.0f}, {0.0f, 0.0f, -1.0f}, 4.0f, {-1.0f, 0.0f, 0.0f}, 2.0f, {0.0f, 0.0f, -4.0f}},
      // A slanted aim keeps only its tangent part, pointing the aim's way.
      {{0.0f, 2.0f, 0.0f}, {1.0f, 1.0f, 0.0f}, 1.0f, {0.0f, 0.0f, -1.0f}, 0.5f, {1.0f, 0.0f, 0.0f}},
      // Aim parallel to the position: no orbit, straight along the aim.
      {{0.0f, 2.0f, 0.0f}, {0.0f, 3.0f, 0.0f}, 2.0f, {0.0f, 1.0f, 0.0f}, 0.0f, {0.0f, 2.0f, 0.0f}},
      // At the centre with no direction at all.
      {{0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 0.0f}, 3.0f, {0.0f, 1.0f, 0.0f}, 0.0f, {0.0f, 0.0f, 3.0f}},
  };
  for (const Case& c : cases) {
    Projectile p{};
    p.life = 7.0f;
    set_projectile_orbit_and_vel(p, c.pos, c.dir, c.speed);
    EXPECT_NEAR(glm::distance(p.orbit_axis, c.axis), 0.0f, 1e-6f);
    EXPECT_FLOAT_EQ(p.angular_speed, c.angular_speed);
    EXPECT_NEAR(glm::distance(p.velocity, c.velocity), 0.0f, 1e-6f);
    EXPECT_EQ(p.life, 7.0f);  // other fields untouched
  }
}

// Shots, enemy shots and drifting pickups share this rotation, so every caller
// rounds alike: right-handed turns about a unit axis.
TEST(RotateAboutAxis, TurnsRightHandedAboutTheAxis) {
  struct Case {
    const char* what;
    glm::vec3 p, k;
    float angle;
    glm::vec3 want;
  };
  const float quarter = 1.5707964f;
  const Case cases[] = {
      {"X a quarter turn about Z is Y", {1, 0, 0}, {0, 0, 1}, quarter, {0, 1, 0}},
      {"Y a quarter turn about X is Z", {0, 2, 0}, {1, 0, 0}, quarter, {0, 0, 2}},
      {"Z a quarter turn about Y is X", {0, 0, 3}, {0, 1, 0}, quarter, {3, 0, 0}},
      {"negative angles turn back", {1, 0, 0}, {0, 0, 1}, -quarter, {0, -1, 0}},
      {"a half turn", {1, 2, 0}, {0, 0, 1}, 3.1415927f, {-1, -2, 0}},
      {"the axis component stays", {1, 0, 5}, {0, 0, 1}, quarter, {0, 1, 5}},
      {"a point on the axis stays", {0, 4, 0}, {0, 1, 0}, 0.8f, {0, 4, 0}},
      {"no angle", {0.3f, -1.2f, 2.5f}, {0.6f, 0.0f, 0.8f}, 0.0f, {0.3f, -1.2f, 2.5f}},
  };
  for (const Case& c : cases) {
    EXPECT_NEAR(glm::distance(rotate_about_axis(c.p, c.k, c.angle), c.want), 0.0f, 1e-5f) << c.what;
  }

  // Random turns keep the length and the height along the axis, and turn the
  // rest by the angle.
  std::mt19937 rng(7);
  for (int i = 0; i < 64; ++i) {
    glm::vec3 p;
    p.x = uniform_float(rng, -3.0f, 3.0f);
    p.y = uniform_float(rng, -3.0f, 3.0f);
    p.z = uniform_float(rng, -3.0f, 3.0f);
    const glm::vec3 k = random_unit_direction(rng);
    const float angle = uniform_float(rng, -1.0f, 1.0f);
    const glm::vec3 r = rotate_about_axis(p, k, angle);
    EXPECT_NEAR(glm::length(r), glm::length(p), 1e-5f) << i;
    EXPECT_NEAR(glm::dot(r, k), glm::dot(p, k), 1e-5f) << i;
    // Dropping the parts along the axis leaves both vectors in the turning plane, where atan2 of
    // their cross and dot products gives the signed angle. Angles stay within 1 rad, so there is
    // no wrap to handle.
    const glm::vec3 u = p - k * glm::dot(k, p);
    const glm::vec3 v = r - k * glm::dot(k, r);
    // Close to the axis the remaining part is too short to measure an angle from accurately.
    if (glm::length(u) < 0.1f) continue;
    EXPECT_NEAR(std::atan2(glm::dot(k, glm::cross(u, v)), glm::dot(u, v)), angle, 1e-4f) << i;
  }

  // A player shot's orbit step is this very rotation, to the bit.
  std::vector<Projectile> shots(1);
  Projectile& shot = shots[0];
  shot.position = kMuzzle;
  shot.life = 8.0f;
  shot.gravity_hold = 1e9f;
  set_projectile_orbit_and_vel(shot, kMuzzle, glm::normalize(glm::vec3(0.3f, 0.0f, -1.0f)), 1.4f);
  const glm::vec3 want = rotate_about_axis(kMuzzle, shot.orbit_axis, shot.angular_speed * 0.05f);
  step_player_projectiles(shots, 0.05f);
  // A reordered formula in the step could round differently and break this exact equality.
  EXPECT_EQ(shots[0].position, want);
}

TEST(ProjectileStep, OrbitingShotStaysOnItsShell) {
  std::vector<Projectile> shots(1);
  Projectile& p = shots[0];
  p.position = kMuzzle;
  p.life = 8.0f;
  p.gravity_hold = 1e9f;
  set_projectile_orbit_and_vel(p, kMuzzle, glm::vec3(0.0f, 0.0f, -1.0f), 1.4f);
  for (int i = 0; i < 100; ++i) step_player_projectiles(shots, 0.05f);
  ASSERT_EQ(shots.size(), 1u);
  EXPECT_NEAR(glm::length(shots[0].position), 2.58f, 1e-4f);
  // 5 s at 1.4 / 2.58 rad/s about -X: the shot has swept about 2.71 rad.
  const float angle = std::atan2(-shots[0].position.z, shots[0].position.y);
  EXPECT_NEAR(angle, 5.0f * 1.4f / 2.58f, 2e-3f);
  EXPECT_NEAR(shots[0].life, 3.0f, 1e-4f);
}

TEST(ProjectileStep, HoldRunningOutSwitchesToTheTangent) {
  std::vector<Projectile> shots(1);
  Projectile& p = shots[0];
  p.position = kMuzzle;
  p.life = 8.0f;
  // Two steps of 0.05 use this up. The step that reaches 0 still turns the shot, then sets its
  // velocity to the tangent at the new point, so straight flight starts with the third step.
  p.gravity_hold = 0.1f;
  set_projectile_orbit_and_vel(p, kMuzzle, glm::vec3(0.0f, 0.0f, -1.0f), 2.0f);
  step_player_projectiles(shots, 0.05f);
  EXPECT_GT(shots[0].gravity_hold, 0.0f);
  step_player_projectiles(shots, 0.05f);  // hold reaches 0: tangent at the point reached
  const glm::vec3 pos = shots[0].position;
  const glm::vec3 v = shots[0].velocity;
  EXPECT_NEAR(glm::dot(v, pos), 0.0f, 1e-4f);
  EXPECT_NEAR(glm::length(v), 2.0f, 1e-4f);
  step_player_projectiles(shots, 0.05f);  // straight from now on
  EXPECT_NEAR(glm::distance(shots[0].position, pos + v * 0.05f), 0.0f, 1e-5f);
  EXPECT_EQ(shots[0].previous_position, pos);
}

TEST(ProjectileStep, ExpiryKeepsFiringOrderAndZeroStepDoesNothing) {
  std::vector<Projectile> shots(4);
  const float lives[] = {0.5f, 0.1f, 0.3f, 0.1f};
  for (int i = 0; i < 4; ++i) {
    shots[i].life = lives[i];
    // The x coordinate labels each shot, so the positions checked below show that shots 0 and 2
    // remain, in firing order.
    shots[i].position = glm::vec3(static_cast<float>(i), 3.0f, 0.0f);
  }
  step_player_projectiles(shots, 0.0f);
  EXPECT_EQ(shots.size(), 4u);
  EXPECT_EQ(shots[1].life, 0.1f);
  step_player_projectiles(shots, 0.1f);  // life exactly 0: removed
  ASSERT_EQ(shots.size(), 2u);
  EXPECT_EQ(shots[0].position.x, 0.0f);
  EXPECT_EQ(shots[1].position.x, 2.0f);
}

TEST(ProjectileTrails, RateAndOneDrawPerShot) {
  std::vector<Projectile> shots(3);
  shots[0].weapon = WeaponType::Beam;
  shots[1].weapon = WeaponType::Orbital;
  shots[2].weapon = WeaponType::Beam;
  for (Projectile& s : shots) s.life = 1.0f;
  shots[2].life = 0.0f;  // spent: no draw, no trail
  std::mt19937 rng(99);
  std::mt19937 expected = rng;
  ParticlePool particles;
  int orbital_trails = 0;
  for (int i = 0; i < 400; ++i) {
    const std::size_t before = particles.items.size();
    emit_projectile_trails(shots, particles, 0.01f, rng);
    // The two live shots take one draw each per call, whether or not a trail results.
    expected.discard(2);
    ASSERT_EQ(rng, expected);
    const std::size_t added = particles.items.size() - before;
    ASSERT_GE(added, 1u);  // the beam's 120/s * 0.01 exceeds every draw
    orbital_trails += static_cast<int>(added) - 1;
  }
  // A chance of 0.25 per 0.01 s call means 25 trails a second. Over 400 calls the standard
  // deviation is about 0.022, so the tolerance is about three deviations.
  EXPECT_NEAR(orbital_trails / 400.0, 0.25, 0.07);
  const Particle& beam = particles.items[0];
  EXPECT_FLOAT_EQ(beam.life, 0.18f);
  EXPECT_FLOAT_EQ(beam.size, 0.02f);
  EXPECT_FLOAT_EQ(beam.extra, 0.06f);
  EXPECT_EQ(beam.color, glm::vec3(3.2f, 1.4f, 0.3f));
}

// fire_active_weapon through the simulation, ship at rest with identity orientation.
TEST(FireWeapon, OrbitalCapAndLaunch) {
  auto sim = seeded_sim();
  const glm::vec3 dir(0.0f, 0.0f, -1.0f);
  // The last two of these eight calls find six shots in flight and add nothing.
  for (int i = 0; i < 8; ++i) sim->fire_active_weapon(kMuzzle, dir);
  ASSERT_EQ(sim->projectiles.size(), 6u);
  const Projectile& p = sim->projectiles[0];
  EXPECT_EQ(p.weapon, WeaponType::Orbital);
  EXPECT_FLOAT_EQ(glm::length(p.velocity), 1.4f);  // at rest: the floor
  EXPECT_EQ(p.life, 8.0f);
  EXPECT_EQ(p.gravity_hold, 1e9f);
  EXPECT_EQ(p.pierce, 0);
  EXPECT_EQ(p.position, kMuzzle);

  sim->rapid_remaining = 2.0f;
  // Rapid fire raises the cap to 10, so four of these eight calls succeed, and the new shots live
  // 20 s instead of 8.
  for (int i = 0; i < 8; ++i) sim->fire_active_weapon(kMuzzle, dir);
  ASSERT_EQ(sim->projectiles.size(), 10u);
  EXPECT_EQ(sim->projectiles.back().life, 20.0f);

  // With this set the cap no longer holds, so an eleventh shot gets through.
  sim->no_weapon_cooldown = true;
  sim->fire_active_weapon(kMuzzle, dir);
  EXPECT_EQ(sim->projectiles.size(), 11u);
}

TEST(FireWeapon, OrbitalSpeedFollowsTheShip) {
  auto sim = seeded_sim();
  sim->player.velocity = glm::vec3(0.8f, 0.0f, 0.0f);
  sim->fire_active_weapon(kMuzzle, glm::vec3(0.0f, 0.0f, -1.0f));
  ASSERT_EQ(sim->projectiles.size(), 1u);
  // 2.58 * 0.8 + 0.5 = 2.564, above the 1.4 floor that applies at rest, where the sum would be
  // just 0.5.
  EXPECT_FLOAT_EQ(glm::length(sim->projectiles[0].velocity), 2.58f * 0.8f + 0.5f);
}

TEST(FireWeapon, BeamJitterAndPierce) {
  auto sim = seeded_sim();
  sim->weapon = WeaponType::Beam;
  const glm::vec3 dir(0.0f, 0.0f, -1.0f);
  // A launch without jitter at the beam's speed of 5; subtracting its velocity from a fired shot's
  // leaves the jitter alone.
  Projectile clean{};
  set_projectile_orbit_and_vel(clean, kMuzzle, dir, 5.0f);
  for (int i = 0; i < 50; ++i) {
    std::mt19937 expected = sim->rng;
    sim->fire_active_weapon(kMuzzle, dir);
    // Three draws per shot, one for each jitter axis.
    expected.discard(3);
    ASSERT_EQ(sim->rng, expected);
    const glm::vec3 jitter = sim->projectiles.back().velocity - clean.velocity;
    EXPECT_LE(std::abs(jitter.x), 0.4f);
    EXPECT_LE(std::abs(jitter.y), 0.4f);
    EXPECT_LE(std::abs(jitter.z), 0.4f);
  }
  EXPECT_EQ(sim->projectiles.back().pierce, 1);
  EXPECT_EQ(sim->projectiles.back().life, 0.35f);
  sim->rapid_remaining = 1.0f;
  sim->fire_active_weapon(kMuzzle, dir);
  EXPECT_EQ(sim->projectiles.back().pierce, 2);
}

TEST(FireWeapon, ShockFansFiveShots) {
  auto sim = seeded_sim();
  sim->weapon = WeaponType::Shock;
  const std::mt19937 before = sim->rng;
  sim->fire_active_weapon(kMuzzle, glm::vec3(0.0f, 0.0f, -1.0f));
  EXPECT_EQ(sim->rng, before);  // the shock volley draws nothing
  ASSERT_EQ(sim->projectiles.size(), 5u);
  // Steps of pi / 10 centred on the aim, so shot 2 flies straight along it.
  const float expected_angles[] = {-0.62831855f, -0.31415927f, 0.0f, 0.31415927f, 0.62831855f};
  for (int i = 0; i < 5; ++i) {
    const Projectile& p = sim->projectiles[i];
    EXPECT_FLOAT_EQ(glm::length(p.velocity), 3.5f);
    EXPECT_EQ(p.life, 0.5f);
    // Right-handed about +Y from -Z: angle a gives (-sin a, 0, -cos a).
    const glm::vec3 v = p.velocity / 3.5f;
    EXPECT_NEAR(v.x, -std::sin(expected_angles[i]), 1e-5f) << i;
    EXPECT_NEAR(v.z, -std::cos(expected_angles[i]), 1e-5f) << i;
  }

  // Aim straight up: every shot falls back to a straight flight along the aim.
  sim->projectiles.clear();
  // The aim is parallel to the muzzle position, so their cross product vanishes and there is no
  // orbit plane, as in the third launch case.
  sim->fire_active_weapon(kMuzzle, glm::vec3(0.0f, 1.0f, 0.0f));
  ASSERT_EQ(sim->projectiles.size(), 5u);
  for (const Projectile& p : sim->projectiles) {
    EXPECT_EQ(p.angular_speed, 0.0f);
    EXPECT_EQ(p.orbit_axis, glm::vec3(0.0f, 1.0f, 0.0f));
    EXPECT_NEAR(glm::distance(p.velocity, glm::vec3(0.0f, 3.5f, 0.0f)), 0.0f, 1e-5f);
  }
}

TEST(FireWeapon, ShotsStartInSimulationSpace) {
  auto sim = seeded_sim();
  sim->weapon = WeaponType::Shock;
  PlayerInput in{};
  in.move_x = 1.0f;
  // 0.8 s of input turns the player, so its orientation is no longer identity and simulation space
  // differs from the space of the muzzle and aim.
  for (int i = 0; i < 40; ++i) sim->player.update(0.02f, in);
  const glm::vec3 dir(0.0f, 0.0f, -1.0f);
  sim->fire_active_weapon(kMuzzle, dir);
  const glm::mat3 r = glm::mat3_cast(sim->player.orientation);
  // Multiplying by the orientation undoes the inverse turn applied at launch. Index 2 is the
  // middle of the fan, whose direction equals the aim.
  EXPECT_NEAR(glm::distance(r * sim->projectiles[2].position, kMuzzle), 0.0f, 1e-5f);
  EXPECT_NEAR(glm::distance(r * glm::normalize(sim->projectiles[2].velocity), dir), 0.0f, 1e-5f);
}

TEST(FireWeapon, GravityHoldFromTheDeveloperSettings) {
  auto sim = seeded_sim();
  // weapon_gravity_config returns a reference to shared settings, so the old values must be put
  // back or later tests would see the change. The shot takes its hold when fired, so restoring
  // before the check does not alter it.
  const WeaponGravityConfig saved = weapon_gravity_config();
  weapon_gravity_config().beam = 2.0f;
  sim->weapon = WeaponType::Beam;
  sim->fire_active_weapon(kMuzzle, glm::vec3(0.0f, 0.0f, -1.0f));
  weapon_gravity_config() = saved;
  EXPECT_EQ(sim->projectiles.back().gravity_hold, 2.0f);
}

}  // namespace
}  // namespace zelvo
