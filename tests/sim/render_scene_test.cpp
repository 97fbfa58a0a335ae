/*
 * Checks what the simulation hands to the renderer. rebuild_draw_lists turns enemies, pickups,
 * asteroid lobes and bomb blasts into draw records and ribbons, and build_render_scene gathers the
 * lights and returns a RenderScene that points into the simulation's own containers. Positions are
 * turned by the player's orientation on the way, so several tests start from a turned world in
 * which a forgotten rotation shows up. The tests write simulation state directly, call one of the
 * two functions, and compare the records in their fixed order.
 */
#include <gtest/gtest.h>

#include <cmath>

#include <glm/geometric.hpp>
#include <glm/gtc/quaternion.hpp>

#include "sim/game_simulation.h"
#include "support/log_capture.h"
#include "tests/sim/sim_test_util.h"

namespace zelvo {
namespace {

using test::seeded_sim;

// The seed every pickup of these tests carries.
constexpr float kPickupSeed = 1.25f;

void add_pickup(PickupPool& pool, glm::vec3 p, PickupKind kind, float age) {
  test::add_pickup(pool, p, kind, age, kPickupSeed);
}

// A simulation whose world has been turned, so render and simulation space differ.
std::unique_ptr<GameSimulation> turned_sim() {
  auto sim = seeded_sim();
  // An angle about a tilted axis moves all three coordinates, so skipping the rotation cannot pass
  // by luck. The sky gets a different turn, which exposes a mix-up of the two.
  sim->player.orientation = glm::angleAxis(0.7f, glm::normalize(glm::vec3(1.0f, 0.2f, -0.4f)));
  sim->player.sky_orientation = glm::angleAxis(0.1f, glm::vec3(0.0f, 0.0f, 1.0f));
  return sim;
}

TEST(RenderScene, PlainValues) {
  auto sim = turned_sim();
  sim->player.heading = 0.3f;
  sim->player.bank = 0.2f;
  sim->player.spin = -0.05f;
  sim->player.invulnerability = 0.7f;
  sim->player.dashing = true;
  sim->aim_point = glm::vec3(1.0f, 2.0f, 3.0f);
  const RenderScene s = sim->build_render_scene(4.5f, true);
  EXPECT_EQ(s.time, 4.5f);
  EXPECT_EQ(s.treadmill, glm::mat4_cast(sim->player.orientation));
  EXPECT_EQ(s.sky_rotation, glm::mat4_cast(sim->player.sky_orientation));
  // The last column stays free of translation: the world only turns about the origin.
  EXPECT_EQ(s.treadmill[3], glm::vec4(0.0f, 0.0f, 0.0f, 1.0f));
  EXPECT_EQ(s.ship_heading, 0.3f);
  // Roll is the bank plus the spin: 0.2 - 0.05 = 0.15.
  EXPECT_FLOAT_EQ(s.ship_roll, 0.15f);
  EXPECT_EQ(s.invulnerability, 0.7f);
  EXPECT_EQ(s.boost, 1.0f);
  EXPECT_EQ(s.aim_point, glm::vec3(1.0f, 2.0f, 3.0f));
  EXPECT_TRUE(s.overlays);
  EXPECT_EQ(s.asteroids, &sim->asteroids);
}

TEST(RenderScene, ViewsShowTheSimulationsContainers) {
  auto sim = seeded_sim();
  sim->tick(test::playing_frame(0.016f, 1.0f));
  // The lists are resized after the tick so that the views have something to show. The build must
  // not refill or trim them, or the counts below would differ.
  sim->projectiles.resize(3);
  sim->enemy_projectiles.items.resize(2);
  sim->particles.items.resize(5);
  sim->shockwaves.items.resize(4);
  sim->popups.resize(1);
  sim->lobe_pickup_draws.resize(2);
  sim->pickup_draws.resize(3);
  sim->enemy_draws.resize(4);
  sim->ribbons.resize(2);
  const RenderScene s = sim->build_render_scene(1.0f, true);
  // Comparing addresses as well as counts proves that the scene borrows the storage instead of
  // copying it. A scene is therefore valid only until one of these containers reallocates.
  const auto same = [](auto view, const auto& container) {
    return view.data == container.data() && view.count == container.size();
  };
  EXPECT_TRUE(same(s.threats, sim->threat_positions));
  EXPECT_GE(s.threats.size(), 5u);  // the opening field, and the first wave
  EXPECT_TRUE(same(s.projectiles, sim->projectiles));
  EXPECT_TRUE(same(s.enemy_shots, sim->enemy_projectiles.items));
  EXPECT_TRUE(same(s.particles, sim->particles.items));
  EXPECT_TRUE(same(s.shockwaves, sim->shockwaves.items));
  EXPECT_TRUE(same(s.lobe_pickups, sim->lobe_pickup_draws));
  EXPECT_TRUE(same(s.pickups, sim->pickup_draws));
  EXPECT_TRUE(same(s.enemies, sim->enemy_draws));
  EXPECT_TRUE(same(s.popups, sim->popups));
  EXPECT_TRUE(same(s.ribbons, sim->ribbons));
  EXPECT_TRUE(same(s.lights, sim->lights));
  EXPECT_EQ(s.asteroids, &sim->asteroids);
  EXPECT_EQ(s.active_cells.count, sim->active_cells.count);
  EXPECT_EQ(s.active_cells.count, 1);  // the cell under the ship
}

TEST(RenderScene, ShieldDangerAndDeathTime) {
  auto sim = seeded_sim();
  // The value is 1 - lives / 2 and is not clamped, so 3 lives give -0.5.
  const std::pair<int, float> cases[] = {{2, 0.0f}, {1, 0.5f}, {0, 1.0f}, {3, -0.5f}};
  for (const auto& [lives, danger] : cases) {
    sim->lives = lives;
    EXPECT_EQ(sim->build_render_scene(0.0f, true).shield_danger, danger) << lives;
  }
  sim->game_over = true;
  sim->game_over_delay = 0.9f;
  EXPECT_EQ(sim->build_render_scene(0.0f, true).death_time, 0.9f);
  // With the flag off the death time reads 0 even though the game is over and the delay is still
  // set.
  EXPECT_EQ(sim->build_render_scene(0.0f, false).death_time, 0.0f);
}

// Ten candidate sources yield seven lights. The shot without life, the blast at age 0 and the
// shockwave without a lifetime are dropped. The rest keep a fixed order: the dash light, player
// shots, enemy shots, blasts, then shockwaves.
TEST(RenderScene, LightsInOrderAndInRenderSpace) {
  auto sim = turned_sim();
  const glm::mat3 r = glm::mat3_cast(sim->player.orientation);
  sim->player.dashing = true;
  Projectile orbital{};
  orbital.weapon = WeaponType::Orbital;
  orbital.position = glm::vec3(0.0f, 0.0f, 2.5f);
  orbital.life = 1.0f;
  Projectile spent = orbital;
  spent.life = 0.0f;
  Projectile shock = orbital;
  shock.weapon = WeaponType::Shock;
  sim->projectiles = {orbital, spent, shock};
  EnemyProjectile enemy_shot{};
  enemy_shot.position = glm::vec3(2.5f, 0.0f, 0.0f);
  enemy_shot.life = 1.3f;
  sim->enemy_projectiles.items = {enemy_shot};
  sim->bomb_blasts = {BombBlast{glm::vec3(0.0f, 2.48f, 0.0f), 0.3f}, BombBlast{glm::vec3(0.0f, 2.48f, 0.0f), 0.0f}};
  Shockwave fresh{};
  fresh.position = glm::vec3(1.0f, 0.0f, 0.0f);
  fresh.lifetime = 0.4f;
  fresh.strength = 1.5f;
  fresh.end_radius = 0.2f;
  fresh.color = glm::vec3(1.0f, 2.0f, 3.0f);
  Shockwave no_life = fresh;
  // The fade depends on age divided by lifetime, so a zero lifetime has to be skipped before that
  // division.
  no_life.lifetime = 0.0f;
  Shockwave halfway = fresh;
  // Age 0.2 of a 0.4 lifetime puts this wave at t = 0.5.
  halfway.age = 0.2f;
  halfway.end_radius = 2.0f;
  sim->shockwaves.items = {fresh, no_life, halfway};

  const RenderScene s = sim->build_render_scene(0.0f, true);
  ASSERT_EQ(s.lights.size(), 7u);
  // The dash light sits at a fixed point in render space, so it compares exactly. The shot below
  // goes through the rotation and needs a tolerance.
  EXPECT_EQ(s.lights[0].position, glm::vec3(0.0f, 2.48f, 0.0f));
  EXPECT_EQ(s.lights[0].radius, 0.9f);
  EXPECT_EQ(s.lights[0].color, glm::vec3(3.8f, 1.8f, 0.6f));
  EXPECT_NEAR(glm::distance(s.lights[1].position, r * orbital.position), 0.0f, 1e-5f);
  EXPECT_EQ(s.lights[1].radius, 0.55f);
  EXPECT_EQ(s.lights[1].intensity, 0.6f);
  EXPECT_EQ(s.lights[2].radius, 0.45f);
  EXPECT_EQ(s.lights[2].color, glm::vec3(0.5f, 2.4f, 3.2f));
  EXPECT_FLOAT_EQ(s.lights[3].intensity, (0.5f * 0.3f + 0.7f) * 0.5f);
  // The blast at t = 0.5 is at full strength; the one at age 0 gives none.
  EXPECT_EQ(s.lights[4].radius, 1.4f);
  EXPECT_FLOAT_EQ(s.lights[4].intensity, 1.0f);
  EXPECT_FLOAT_EQ(s.lights[5].intensity, 1.5f);  // age 0: its strength
  EXPECT_FLOAT_EQ(s.lights[5].radius, 0.4f);  // max(0.4, 1.2 * 0.2)
  EXPECT_EQ(s.lights[5].color, glm::vec3(1.0f, 2.0f, 3.0f));
  EXPECT_EQ(s.lights.data, sim->lights.data());

  EXPECT_FLOAT_EQ(s.lights[6].intensity, 0.25f * 1.5f);  // (1 - 0.5)^2 * strength
  // Here 1.2 * 2.0 = 2.4 exceeds the 0.4 minimum, the opposite case to the wave before it.
  EXPECT_FLOAT_EQ(s.lights[6].radius, 2.4f);
}

TEST(RenderScene, LightCapAndRateLimitedWarning) {
  test::LogCapture log;
  auto sim = seeded_sim();
  Projectile shot{};
  shot.life = 1.0f;
  shot.position = glm::vec3(0.0f, 2.6f, 0.0f);
  // With a cap of 256, 44 of these shots get no light.
  sim->projectiles.assign(300, shot);
  RenderScene s = sim->build_render_scene(10.0f, true);
  EXPECT_EQ(s.lights.size(), 256u);
  EXPECT_TRUE(log.contains("warning|scene light cap reached (300+ sources -> 256 uploaded)"));
  log.clear();
  // Only 0.9 s have passed since the warning, so the cap still applies but nothing is logged. At
  // 11.0 a full second has passed and the warning returns.
  sim->build_render_scene(10.9f, true);
  EXPECT_EQ(log.text(), "");
  sim->build_render_scene(11.0f, true);
  EXPECT_TRUE(log.contains("warning|scene light cap reached (300+ sources -> 256 uploaded)"));

  log.clear();
  // Exactly 256 sources fill the cap without exceeding it. The scene time of 20 is long past the
  // quiet interval, so the empty log comes from the count and not from the rate limit.
  sim->projectiles.resize(256);
  s = sim->build_render_scene(20.0f, true);
  EXPECT_EQ(s.lights.size(), 256u);
  EXPECT_EQ(log.text(), "");
}

TEST(DrawLists, ThreatsAndBeaconsOnlyWhilePlaying) {
  auto sim = seeded_sim();
  // A drifting asteroid is left out of the threats, so the list starts with asteroid 1. Four
  // asteroids come first and the two enemies follow from index 4.
  sim->asteroids.state[0] = AsteroidState::Drifting;
  Enemy e{};
  e.position = glm::vec3(0.0f, 0.0f, 2.48f);
  e.archetype = EnemyArchetype::Turret;
  e.material = AsteroidMaterial::Ice;
  sim->enemies.items.push_back(e);
  // The same record is pushed again with only the archetype changed, so the differing colours
  // below come from the archetype.
  e.archetype = EnemyArchetype::Hunter;
  sim->enemies.items.push_back(e);
  add_pickup(sim->pickups, glm::vec3(2.48f, 0.0f, 0.0f), PickupKind::Rapid, 3.0f);
  sim->bomb_blasts.push_back(BombBlast{glm::vec3(0.0f, 2.48f, 0.0f), 0.3f});

  sim->rebuild_draw_lists(true);
  ASSERT_EQ(sim->threat_positions.size(), 4u + 2u);
  EXPECT_EQ(sim->threat_positions[0], sim->asteroids.position[1]);
  EXPECT_EQ(sim->threat_positions[4], e.position);
  ASSERT_EQ(sim->enemy_draws.size(), 2u);
  EXPECT_EQ(sim->enemy_draws[0].color, glm::vec3(3.6f, 0.45f, 0.3f));  // turrets ignore their material
  EXPECT_EQ(sim->enemy_draws[1].color, glm::vec3(0.6f, 2.6f, 3.2f));
  ASSERT_EQ(sim->ribbons.size(), 2u);  // bomb ring first, then the beacon
  EXPECT_TRUE(sim->ribbons[0].closed);
  EXPECT_FALSE(sim->ribbons[1].closed);

  // Outside play the threats and the beacon disappear, while enemies, pickups and the bomb ring
  // are still drawn.
  sim->rebuild_draw_lists(false);
  EXPECT_TRUE(sim->threat_positions.empty());
  EXPECT_EQ(sim->enemy_draws.size(), 2u);
  EXPECT_EQ(sim->pickup_draws.size(), 1u);
  ASSERT_EQ(sim->ribbons.size(), 1u);
  EXPECT_TRUE(sim->ribbons[0].closed);
}

TEST(DrawLists, PickupRecordsFadeInAndOut) {
  auto sim = seeded_sim();
  // Pairs of age and expected fade: a pickup is half visible at 0.125, full at 3 and half visible
  // again at 11.575, near the end of its life.
  const std::pair<float, float> cases[] = {{0.0f, 0.0f}, {0.125f, 0.5f}, {3.0f, 1.0f}, {11.575f, 0.5f}};
  for (const auto& [age, fade] : cases) {
    add_pickup(sim->pickups, glm::vec3(0.0f, 0.0f, 2.48f), PickupKind::Bomb, age);
  }
  sim->rebuild_draw_lists(true);
  ASSERT_EQ(sim->pickup_draws.size(), 4u);
  for (std::size_t i = 0; i < 4; ++i) {
    EXPECT_NEAR(sim->pickup_draws[i].fade, cases[i].second, 1e-4f) << cases[i].first;
    EXPECT_EQ(sim->pickup_draws[i].color, glm::vec3(2.5f, 0.7f, 0.15f));
    EXPECT_EQ(sim->pickup_draws[i].seed, 1.25f);
    EXPECT_FALSE(sim->pickup_draws[i].rapid);
  }
  // Age 0 has no visible beacon.
  EXPECT_EQ(sim->ribbons.size(), 3u);
}

TEST(DrawLists, PickupBeaconRisesFromTheSurface) {
  auto sim = turned_sim();
  const glm::mat3 r = glm::mat3_cast(sim->player.orientation);
  const glm::vec3 p(0.0f, 0.0f, 2.48f);
  add_pickup(sim->pickups, p, PickupKind::Rapid, 3.0f);
  sim->rebuild_draw_lists(true);
  ASSERT_EQ(sim->ribbons.size(), 1u);
  const Ribbon& b = sim->ribbons[0];
  // Ten equal steps need eleven points. They run outward along the pickup's direction from radius
  // 1.65 to twice the pickup's own radius, 2 * 2.48 = 4.96.
  EXPECT_EQ(b.count, 11);
  EXPECT_NEAR(glm::distance(b.points[0], r * glm::vec3(0.0f, 0.0f, 1.65f)), 0.0f, 1e-5f);
  EXPECT_NEAR(glm::distance(b.points[10], r * glm::vec3(0.0f, 0.0f, 4.96f)), 0.0f, 1e-5f);
  EXPECT_EQ(b.color, glm::vec3(0.4f, 2.5f, 4.0f));
  EXPECT_FLOAT_EQ(b.intensity, 2.5f);
  EXPECT_EQ(b.wobble_amplitude, 0.04f);
  EXPECT_EQ(b.wobble_frequency, 3.0f);
  EXPECT_EQ(b.wobble_seed, 1.25f);
  EXPECT_EQ(b.thickness, 0.07f);
}

TEST(DrawLists, BombRingIsTheEdgeOfTheKillArea) {
  auto sim = turned_sim();
  const glm::mat3 r = glm::mat3_cast(sim->player.orientation);
  const glm::vec3 p(0.0f, 2.48f, 0.0f);
  struct Case {
    float age;
    bool visible;
    float intensity;
  };
  // Dividing by the 0.6 duration gives t = 0, 0.075, 0.5, 0.85 and 1. The ring is at half strength
  // at 0.075 and 0.85, and at both ends no ribbon is made at all.
  const Case cases[] = {{0.0f, false, 0.0f}, {0.045f, true, 0.5f}, {0.3f, true, 1.0f},
                        {0.51f, true, 0.5f}, {0.6f, false, 0.0f}};
  for (const Case& c : cases) {
    sim->bomb_blasts = {BombBlast{p, c.age}};
    sim->rebuild_draw_lists(false);
    ASSERT_EQ(sim->ribbons.size(), c.visible ? 1u : 0u) << c.age;
    // An invisible ring leaves the list empty, so reading element 0 below would be out of bounds.
    if (!c.visible) continue;
    const Ribbon& ring = sim->ribbons[0];
    EXPECT_NEAR(ring.intensity, c.intensity, 1e-4f) << c.age;
    EXPECT_EQ(ring.count, 37);
    EXPECT_EQ(ring.color, glm::vec3(0.3f, 5.0f, 1.2f));
    EXPECT_EQ(ring.thickness, 0.05f);
    // The same t serves as the ring's angle in radians. At age 0.3 the ring stands 0.5 rad from
    // the blast point, an arc of 2.48 * 0.5 = 1.24 along the sphere.
    const float t = c.age / 0.6f;
    const glm::vec3 n = r * glm::vec3(0.0f, 1.0f, 0.0f);
    for (int k = 0; k < 37; ++k) {
      // Every point lies on the blast's sphere, at angle t from the blast point.
      EXPECT_NEAR(glm::length(ring.points[k]), 2.48f, 1e-4f);
      EXPECT_NEAR(glm::dot(glm::normalize(ring.points[k]), n), std::cos(t), 1e-4f);
    }
    // 36 steps of 10 degrees bring point 36 back to point 0. The repeated point closes the loop,
    // and the tolerance covers the rounding of a full turn.
    EXPECT_NEAR(glm::distance(ring.points[0], ring.points[36]), 0.0f, 1e-5f);
  }
}

// Ring and beacon points multiply left to right as written (centre n·|p|·cos t,
// beacon step (E − S)·k/10) and step the ring by the correctly rounded 10°.
TEST(DrawLists, RibbonPointsRoundAsWritten) {
  auto sim = turned_sim();
  const glm::mat3 r = glm::mat3_cast(sim->player.orientation);
  // Uneven coordinates make the products round, so a different order of operations is likely to
  // change a last bit and fail the exact comparisons below.
  const glm::vec3 spots[] = {{0.3f, 2.3f, -0.8f}, {-1.7f, 0.9f, 1.5f}, {2.1f, -0.6f, 1.1f}, {0.2f, -0.1f, 2.47f}};
  sim->bomb_blasts.clear();
  for (const glm::vec3& spot : spots) {
    sim->bomb_blasts.push_back(BombBlast{spot, 0.37f});
    add_pickup(sim->pickups, spot, PickupKind::Bomb, 3.0f);
  }
  sim->rebuild_draw_lists(true);
  // Four rings come first and four beacons after them, which is why beacon i is read at index 4 +
  // i.
  ASSERT_EQ(sim->ribbons.size(), 8u);
  for (std::size_t i = 0; i < 4; ++i) {
    const glm::vec3 p = spots[i];
    const float len = glm::length(p);
    const glm::vec3 n = p / len;
    const float t = 0.37f / 0.6f;
    const glm::vec3 centre = r * (n * len * std::cos(t));
    const float radius = len * std::sin(t);
    const glm::vec3 axis = glm::normalize(r * n);
    // The helper vector must not be nearly parallel to the axis, or the cross product would shrink
    // towards zero and its direction would be mostly rounding error. An axis within about 26
    // degrees of Y therefore uses X instead.
    const glm::vec3 ref = std::abs(axis.y) < 0.9f ? glm::vec3(0.0f, 1.0f, 0.0f) : glm::vec3(1.0f, 0.0f, 0.0f);
    const glm::vec3 u = glm::normalize(glm::cross(axis, ref));
    const glm::vec3 v = glm::cross(axis, u);
    const Ribbon& ring = sim->ribbons[i];
    for (int k = 0; k <= 36; ++k) {
      const float a = static_cast<float>(k) * 0.17453292f;
      EXPECT_EQ(ring.points[k], centre + radius * (std::cos(a) * u + std::sin(a) * v)) << i << " " << k;
    }
    // Both ends are rotated first and the points are interpolated between the rotated ends.
    // Rotating the interpolated points would be equal on paper but could round differently.
    const glm::vec3 s = r * (1.65f * n);
    const glm::vec3 e = r * (2.0f * len * n);
    const Ribbon& beacon = sim->ribbons[4 + i];
    for (int k = 0; k <= 10; ++k) {
      EXPECT_EQ(beacon.points[k], s + (e - s) * static_cast<float>(k) / 10.0f) << i << " " << k;
    }
  }
}

TEST(DrawLists, ExposedLobePickupsFollowTheirAsteroid) {
  auto sim = seeded_sim();
  Asteroid a{};
  a.position = glm::vec3(0.0f, 2.48f, 1.0f);
  a.orientation = glm::angleAxis(1.5707964f, glm::vec3(0.0f, 1.0f, 0.0f));
  AsteroidLobe lobe{};
  lobe.offset = glm::vec3(0.1f, 0.0f, 0.0f);
  HiddenPickup hidden{};
  hidden.kind = PickupKind::Rapid;
  hidden.phase = 2.0f;
  lobe.hidden_pickups.push_back(hidden);  // not exposed: not drawn
  hidden.exposed = 1;
  hidden.exposed_position = glm::vec3(0.05f, 0.0f, 0.0f);
  lobe.hidden_pickups.push_back(hidden);
  a.lobes.push_back(lobe);
  // Clearing the opening field leaves this asteroid as the only possible source of lobe pickups.
  sim->asteroids.clear();
  sim->asteroids.push_back(a);
  sim->rebuild_draw_lists(true);
  ASSERT_EQ(sim->lobe_pickup_draws.size(), 1u);
  // The lobe offset and the exposed position add up in the body frame, 0.1 + 0.05 = 0.15, before
  // the asteroid's turn and position are applied.
  const PickupRender& d = sim->lobe_pickup_draws[0];
  // A quarter turn about +Y carries the body-frame +X offset to -Z.
  EXPECT_NEAR(glm::distance(d.position, glm::vec3(0.0f, 2.48f, 1.0f - 0.15f)), 0.0f, 1e-5f);
  EXPECT_EQ(d.fade, 1.0f);
  // A lobe pickup has no seed of its own here: its phase is passed on in that field.
  EXPECT_EQ(d.seed, 2.0f);
  EXPECT_TRUE(d.rapid);
  EXPECT_EQ(d.rotation, glm::mat3_cast(a.orientation));
}

}  // namespace
}  // namespace zelvo
