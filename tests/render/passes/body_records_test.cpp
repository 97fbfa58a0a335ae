// Instance records of the ship, enemy, pickup and pickup-glow passes.
#include <cmath>
#include <vector>

#include <glm/gtc/matrix_transform.hpp>
#include <gtest/gtest.h>

#include "render/passes/enemy_body_pass.h"
#include "render/passes/pickup_glow_pass.h"
#include "render/passes/pickup_pass.h"
#include "render/passes/ship_pass.h"

namespace zelvo {
namespace {

// Checks the matrices and per-instance records that the body passes build from render structs,
// comparing values without drawing anything. Small builders make enemies and pickups with fixed,
// non-default fields, the staging functions sort them into lists, and the tests compare the list
// contents. Positions and axes are expected to come out turned by the treadmill matrix, while
// colours, seeds and phases are compared exactly. Several tests hand over lists that already hold
// entries, because staging must replace what a list held and not append to it.
void expect_near(const glm::vec3& got, const glm::vec3& want, float tol = 1e-5f) {
  EXPECT_NEAR(got.x, want.x, tol);
  EXPECT_NEAR(got.y, want.y, tol);
  EXPECT_NEAR(got.z, want.z, tol);
}

// A quarter turn about X: simulation +Y lands on render -Z... and +Z on +Y.
const glm::mat4 kTreadmill = glm::rotate(glm::mat4(1.0f), 1.5707964f, glm::vec3(1, 0, 0));

TEST(ShipModel, MatrixIsTranslateHeadingBankPitchScale) {
  struct Case {
    float heading, bank;
  };
  for (const Case& c : {Case{0.0f, 0.0f}, Case{0.8f, -0.3f}, Case{-2.5f, 1.1f}}) {
    // A direction (w = 0) ignores the translation, and dividing by the 0.09 hull scale makes the
    // nose a unit vector, so its dot product with forward is a plain cosine.
    const glm::mat4 m = ship_model_matrix(c.heading, c.bank);
    // The nose (-Z in the hull) points along the heading's forward, pitched 7 degrees down.
    const glm::vec3 nose = glm::vec3(m * glm::vec4(0, 0, -1, 0)) / 0.09f;
    const glm::vec3 forward(-std::sin(c.heading), 0.0f, -std::cos(c.heading));
    // Bank is applied outside the pitch, so it can swing the already lowered nose sideways; the
    // expected height of -sin(7 degrees) is only checked with no bank.
    if (c.bank == 0.0f) {
      EXPECT_NEAR(glm::dot(nose, forward), std::cos(0.12217305f), 1e-5f);
      EXPECT_NEAR(nose.y, -std::sin(0.12217305f), 1e-5f);
    }
    // Column 3 is the translation: heading and bank must turn the ship in place and never move it
    // off (0, 2.48, 0).
    expect_near(glm::vec3(m[3]), glm::vec3(0.0f, 2.48f, 0.0f));
    EXPECT_NEAR(glm::length(glm::vec3(m[0])), 0.09f, 1e-6f);
    const glm::mat3 n = ship_normal_matrix(m);
    // Normals stay perpendicular to transformed tangents.
    const glm::vec3 t = glm::vec3(m * glm::vec4(1, 0, 0, 0));
    EXPECT_NEAR(glm::dot(n * glm::vec3(0, 1, 0), t), 0.0f, 1e-5f);
  }
  // With no heading or bank only translate, pitch and scale remain, so the whole matrix can be
  // written out. The angle is -7 degrees in radians; its negative sign about +X is what lowers a
  // nose on -Z.
  const glm::mat4 want = glm::scale(
      glm::rotate(glm::translate(glm::mat4(1.0f), glm::vec3(0, 2.48f, 0)), -0.12217305f, glm::vec3(1, 0, 0)),
      glm::vec3(0.09f));
  const glm::mat4 got = ship_model_matrix(0.0f, 0.0f);
  for (int c = 0; c < 4; ++c)
    for (int r = 0; r < 4; ++r) EXPECT_NEAR(got[c][r], want[c][r], 1e-7f);
}

TEST(ShipModel, ShardCentroidsAreTheHullTriangleCentres) {
  const auto c = ship_shard_centroids();
  // Expected values are corner sums over three: y is (0 + 0.08 - 0.04) / 3 and z is (0.7 - 1.4 -
  // 1.4) / 3.
  expect_near(c[0], glm::vec3(0.36666667f, 0.08666667f, -0.23333333f));
  // Triangle 9: (-1.1, 0, 0.7), (0, 0.08, -1.4), (0, -0.04, -1.4).
  expect_near(c[9], glm::vec3(-1.1f / 3.0f, 0.04f / 3.0f, -2.1f / 3.0f));
}

// Callers vary the phase so that each staged record can be traced back to its list entry.
EnemyRender enemy(EnemyArchetype a, glm::vec3 pos, float phase = 0.0f) {
  EnemyRender e;
  e.archetype = a;
  e.position = pos;
  e.color = {3.0f, 0.5f, 2.0f};
  e.hit_radius = 0.15f;
  e.phase = phase;
  e.hit_flash = 0.25f;
  return e;
}

TEST(EnemyBodies, ArchetypesRouteToTheirSolidInListOrder) {
  struct Case {
    EnemyArchetype archetype;
    std::size_t mesh;
  };
  for (const Case& c : {Case{EnemyArchetype::Skimmer, 0}, Case{EnemyArchetype::Driller, 1},
                        Case{EnemyArchetype::Hunter, 2}, Case{EnemyArchetype::Turret, 3},
                        Case{EnemyArchetype::Swarmer, 3}, Case{EnemyArchetype::Minelayer, 1}}) {
    ASSERT_TRUE(enemy_body_mesh_for(c.archetype).has_value());
    EXPECT_EQ(static_cast<std::size_t>(*enemy_body_mesh_for(c.archetype)), c.mesh);
  }
  // The archetypes above take values 0 to 5, so 6 is the first one without a solid; such a value
  // must give an empty optional, not a default mesh.
  EXPECT_FALSE(enemy_body_mesh_for(static_cast<EnemyArchetype>(6)).has_value());
  EXPECT_FALSE(enemy_body_mesh_for(static_cast<EnemyArchetype>(255)).has_value());

  // Minelayer and Driller share mesh 1 and alternate here, so phases 1, 2, 3 come out only if list
  // order is kept and not grouped by archetype. The unknown 9 in between is dropped.
  const std::vector<EnemyRender> list = {
      enemy(EnemyArchetype::Minelayer, {0, 0, 1}, 1.0f), enemy(static_cast<EnemyArchetype>(9), {0, 0, 2}),
      enemy(EnemyArchetype::Driller, {0, 0, 3}, 2.0f), enemy(EnemyArchetype::Minelayer, {0, 0, 4}, 3.0f)};
  EnemyBodyStaging staging;
  staging[2].push_back(EnemyBodyInstance{});  // left over from an earlier frame
  stage_enemy_bodies(kTreadmill, list, staging);
  EXPECT_TRUE(staging[0].empty());
  EXPECT_TRUE(staging[2].empty());
  EXPECT_TRUE(staging[3].empty());
  ASSERT_EQ(staging[1].size(), 3u);
  EXPECT_EQ(staging[1][0].phase, 1.0f);
  EXPECT_EQ(staging[1][1].phase, 2.0f);
  EXPECT_EQ(staging[1][2].phase, 3.0f);
  // The quarter turn takes (0, 0, 4) to about (0, -4, 0).
  expect_near(staging[1][2].position, glm::vec3(kTreadmill * glm::vec4(0, 0, 4, 1)));
  EXPECT_EQ(staging[1][0].color, glm::vec3(3.0f, 0.5f, 2.0f));
  EXPECT_EQ(staging[1][0].hit_radius, 0.15f);
  EXPECT_EQ(staging[1][0].hit_flash, 0.25f);
  EXPECT_EQ(staging[1][0].pad[0], 0.0f);

  const std::vector<EnemyRender> unknown_only = {enemy(static_cast<EnemyArchetype>(6), {0, 0, 1})};
  // List 1 still holds three records from the call above, so a frame that draws nothing must clear
  // it too.
  stage_enemy_bodies(kTreadmill, unknown_only, staging);
  for (const auto& l : staging) EXPECT_TRUE(l.empty());
}

TEST(EnemyBodies, TetrahedronIsFlatShadedAndFacesOutward) {
  const SphereMeshData m = make_enemy_tetrahedron();
  ASSERT_EQ(m.vertices.size(), 12u);
  ASSERT_EQ(m.indices.size(), 12u);
  // Corners are not shared between faces: each needs its own copy to carry its face's normal,
  // hence 4 x 3 vertices and indices that just count up.
  for (std::size_t i = 0; i < 12; ++i) EXPECT_EQ(m.indices[i], i);
  EXPECT_EQ(m.vertices[0].position, glm::vec3(0.57735026f, 0.57735026f, 0.57735026f));
  for (std::size_t f = 0; f < 4; ++f) {
    const Vertex* v = &m.vertices[3 * f];
    EXPECT_EQ(v[0].normal, v[1].normal);
    EXPECT_EQ(v[0].normal, v[2].normal);
    EXPECT_NEAR(glm::length(v[0].normal), 1.0f, 1e-6f);
    EXPECT_EQ(v[0].uv, glm::vec2(1, 0));
    EXPECT_EQ(v[1].uv, glm::vec2(0, 1));
    EXPECT_EQ(v[2].uv, glm::vec2(0, 0));
    // Each corner lies at radius 1 and the normal points away from the centre.
    EXPECT_NEAR(glm::length(v[0].position), 1.0f, 1e-6f);
    // The corner sum is three times the face's centre, so a positive dot product means the normal
    // points away from the origin.
    EXPECT_GT(glm::dot(v[0].normal, v[0].position + v[1].position + v[2].position), 0.0f);
  }
}

// The 0.4 radian turn keeps the X and Z axes off the world axes, so a swapped or unrotated axis
// shows up.
PickupRender pickup(bool rapid, glm::vec3 pos, float fade = 1.0f) {
  PickupRender p;
  p.rapid = rapid;
  p.position = pos;
  p.color = {0.5f, 2.0f, 1.0f};
  p.seed = 0.75f;
  p.fade = fade;
  p.rotation = glm::mat3(glm::rotate(glm::mat4(1.0f), 0.4f, glm::vec3(0, 1, 0)));
  return p;
}

TEST(Pickups, InstancesCarryTheTreadmillAndTheRotatedAxes) {
  const PickupRender p = pickup(false, {0.0f, 0.0f, 2.5f}, 0.4f);
  const PickupInstance inst = make_pickup_instance(kTreadmill, p);
  expect_near(inst.position, glm::vec3(kTreadmill * glm::vec4(p.position, 1.0f)));
  EXPECT_EQ(inst.seed, 0.75f);
  EXPECT_EQ(inst.fade, 0.4f);
  EXPECT_EQ(inst.color, p.color);
  const glm::mat3 r(kTreadmill);
  expect_near(inst.axis0, r * p.rotation[0]);
  expect_near(inst.axis1, r * p.rotation[1]);
  expect_near(inst.axis2, r * p.rotation[2]);
  EXPECT_EQ(inst.pad0, 0.0f);
  EXPECT_EQ(inst.pad2, 0.0f);
}

TEST(Pickups, KindsSplitInOrderAndMotionScalesSpinAndBobOnly) {
  const std::vector<PickupRender> list = {pickup(false, {0, 2.5f, 0}), pickup(true, {0, 0, 2.5f}),
                                          pickup(false, {2.5f, 0, 0}, 0.0f)};
  // Both lists start longer than their results, so the sizes below also prove that old records are
  // gone.
  std::vector<PickupInstance> bombs(5), rapids(5);
  stage_pickups(glm::mat4(1.0f), list, bombs, rapids);
  ASSERT_EQ(bombs.size(), 2u);
  ASSERT_EQ(rapids.size(), 1u);
  EXPECT_EQ(bombs[0].position, glm::vec3(0, 2.5f, 0));
  EXPECT_EQ(bombs[1].position, glm::vec3(2.5f, 0, 0));
  EXPECT_EQ(bombs[1].fade, 0.0f);  // drawn, faded

  struct Case {
    float motion;
    PickupMotion bomb, rapid;
  };
  // At motion 0 spin and bob amplitude vanish but the bob rate stays; a zero amplitude alone holds
  // the pickup still.
  for (const Case& c : {Case{0.0f, {0.0f, 1.6f, 0.0f}, {0.0f, 2.4f, 0.0f}},
                        Case{1.0f, {1.1f, 1.6f, 0.035f}, {2.4f, 2.4f, 0.02f}}}) {
    const PickupMotion b = bomb_pickup_motion(c.motion);
    const PickupMotion r = rapid_pickup_motion(c.motion);
    EXPECT_FLOAT_EQ(b.spin_rate, c.bomb.spin_rate);
    EXPECT_FLOAT_EQ(b.bob_rate, c.bomb.bob_rate);
    EXPECT_FLOAT_EQ(b.bob_amp, c.bomb.bob_amp);
    EXPECT_FLOAT_EQ(r.spin_rate, c.rapid.spin_rate);
    EXPECT_FLOAT_EQ(r.bob_rate, c.rapid.bob_rate);
    EXPECT_FLOAT_EQ(r.bob_amp, c.rapid.bob_amp);
  }
}

TEST(PickupGlow, SitsOnTheGroundUnderVisiblePickupsOnly) {
  const std::vector<PickupRender> list = {
      pickup(false, {0, 5, 0}, 0.5f),      // glows at treadmill x (0, 1.604, 0)
      pickup(true, {0, 0, 2.5f}, 0.0f),    // faded out: no glow
      pickup(false, {0, 0, 5e-5f}, 1.0f),  // at the planet's centre: no glow
      pickup(true, {1, 1, 0}, 1.0f),
      pickup(false, {0, 3, 0}, std::nanf("")),
  };
  std::vector<PickupGlowInstance> out(3);
  stage_pickup_glows(kTreadmill, list, out);
  // Only the first and fourth pickups survive; a NaN fade counts as not visible.
  ASSERT_EQ(out.size(), 2u);
  expect_near(out[0].ground, glm::vec3(kTreadmill * glm::vec4(0, 1.604f, 0, 1)));
  EXPECT_EQ(out[0].size, 0.16f);
  // Fade is multiplied into the colour: (0.5, 2, 1) at fade 0.5 gives (0.25, 1, 0.5).
  expect_near(out[0].color, glm::vec3(0.25f, 1.0f, 0.5f));
  EXPECT_EQ(out[0].seed, 0.75f);
  // The pickup at (1, 1, 0) is about 1.414 from the centre, below the glow's radius, and its glow
  // is still moved out to 1.604.
  EXPECT_NEAR(glm::length(out[1].ground), 1.604f, 1e-5f);
}

}  // namespace
}  // namespace zelvo
