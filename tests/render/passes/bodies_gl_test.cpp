// The body passes on a real GL context: the asteroid assembly's commands and
// instance slices read back, and the ship, an asteroid, every enemy solid and
// a pickup drawn where their projection says, with their stencil marks.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/type_ptr.hpp>
#include <gtest/gtest.h>

#include "render/frame_view.h"
#include "render/mesh.h"
#include "render/passes/asteroid_pass.h"
#include "render/passes/enemy_body_pass.h"
#include "render/passes/pickup_glow_pass.h"
#include "render/passes/pickup_pass.h"
#include "render/passes/ship_pass.h"
#include "render/passes/body_scene.h"
#include "support/gl_context.h"
#include "support/gl_test.h"

namespace zelvo {
namespace {

using test::BodyScene;

Asteroid rock_at(glm::vec3 pos, std::uint8_t shape, float radius = 0.12f) {
  Asteroid a;
  a.state = AsteroidState::Orbiting;
  a.shape = shape;
  a.material = static_cast<AsteroidMaterial>(std::min<int>(shape / 6, 2));
  a.radius = radius;
  a.position = pos;
  return a;
}

std::array<AsteroidDrawCommand, kAsteroidBucketCount> read_commands(const AsteroidPass& pass) {
  std::array<AsteroidDrawCommand, kAsteroidBucketCount> out{};
  glMemoryBarrier(GL_BUFFER_UPDATE_BARRIER_BIT);
  glGetNamedBufferSubData(pass.live_commands.id, 0, sizeof(out), out.data());
  return out;
}

// Any GL error raised during a test fails it (the shared fixture watches them).
class BodiesGl : public test::BodySceneGl {
 protected:
  BodiesGl() : BodySceneGl(160, 90) {}
};

TEST_F(BodiesGl, AssemblyPutsEachVisibleAsteroidInItsMeshBucketAndCullsTheRest) {
  AsteroidPass pass(scene_->store());
  AsteroidPool pool;
  pool.push_back(rock_at({0.0f, 2.48f, -0.3f}, 3));    // in view
  pool.push_back(rock_at({0.0f, -2.48f, 0.0f}, 4));    // behind the planet
  pool.push_back(rock_at({60.0f, 2.48f, 0.0f}, 5));    // far off to the side
  pool.push_back(rock_at({0.3f, 2.48f, -0.5f}, 3));    // in view, same mesh
  Asteroid compound = rock_at({-0.3f, 2.48f, -0.2f}, 7, 0.3f);
  for (const std::uint8_t s : {std::uint8_t{7}, std::uint8_t{8}}) {
    AsteroidLobe lobe;
    lobe.shape = s;
    lobe.radius = 0.1f;
    lobe.offset = {s == 7 ? 0.1f : -0.1f, 0.0f, 0.0f};
    compound.lobes.push_back(lobe);
  }
  pool.push_back(compound);
  Asteroid cut = rock_at({0.2f, 2.48f, 0.1f}, 2);
  cut.piece = 3;
  cut.cut_variant = 1;
  pool.push_back(cut);

  pass.upload(pool);
  ASSERT_TRUE(pass.has_draws());
  EXPECT_EQ(pass.renderable_count(), 7u);
  scene_->assemble_asteroids(pass);
  auto cmds = read_commands(pass);
  std::array<std::uint32_t, kAsteroidBucketCount> want{};
  want[3] = 2;
  want[7] = 1;
  want[8] = 1;
  want[asteroid_bucket_for(2, 3, 1)] = 1;
  for (std::uint32_t b = 0; b < kAsteroidBucketCount; ++b) {
    SCOPED_TRACE(b);
    EXPECT_EQ(cmds[b].instance_count, want[b]);
    EXPECT_EQ(cmds[b].count, static_cast<std::uint32_t>(pass.pool_entries[b].index_count));
    EXPECT_EQ(cmds[b].first_index, 0u);
    EXPECT_EQ(cmds[b].base_instance, 0u);
  }

  // The sun's assemble has no planet test: the body behind the planet comes
  // back when the light's box holds it, and counts restart from zero.
  const glm::mat4 light = glm::ortho(-6.0f, 6.0f, -6.0f, 6.0f, 40.0f, 60.0f) *
                          glm::lookAt(glm::vec3(0.0f, 0.0f, 50.0f), glm::vec3(0.0f), glm::vec3(0.0f, 1.0f, 0.0f));
  pass.run_assemble(glm::mat4(1.0f), extract_frustum_planes(light), glm::vec3(0.0f), PlanetOcclusionState{});
  cmds = read_commands(pass);
  want[4] = 1;
  for (std::uint32_t b = 0; b < kAsteroidBucketCount; ++b) EXPECT_EQ(cmds[b].instance_count, want[b]) << b;
}

TEST_F(BodiesGl, ACrowdedBucketStopsAtItsCapAndLeavesItsNeighbourAlone) {
  AsteroidPass pass(scene_->store());
  AsteroidPool pool;
  for (int i = 0; i < 300; ++i) {
    const float a = 0.002f * static_cast<float>(i);
    pool.push_back(rock_at({a, 2.48f, -0.2f}, 5, 0.05f));
  }
  pass.upload(pool);
  const float sentinel = 12345.0f;
  glClearNamedBufferData(pass.instance_buffer.id, GL_R32F, GL_RED, GL_FLOAT, &sentinel);
  scene_->assemble_asteroids(pass);
  const auto cmds = read_commands(pass);
  EXPECT_EQ(cmds[5].instance_count, 256u);

  std::vector<float> slices(3 * kAsteroidBucketBytes / 4);
  glGetNamedBufferSubData(pass.instance_buffer.id, 4 * kAsteroidBucketBytes, 3 * kAsteroidBucketBytes, slices.data());
  const std::size_t per_slice = kAsteroidBucketBytes / 4;
  std::size_t untouched_own = 0, touched_neighbours = 0;
  for (std::size_t i = 0; i < per_slice; ++i) {
    untouched_own += slices[per_slice + i] == sentinel ? 1 : 0;
    touched_neighbours += slices[i] != sentinel ? 1 : 0;
    touched_neighbours += slices[2 * per_slice + i] != sentinel ? 1 : 0;
  }
  EXPECT_EQ(untouched_own, 0u) << "every one of the 256 records is written";
  EXPECT_EQ(touched_neighbours, 0u);
  for (std::size_t i = 0; i < per_slice; ++i) ASSERT_TRUE(std::isfinite(slices[per_slice + i])) << i;
}

TEST_F(BodiesGl, StreamedBuffersGrowToTheLargestFrameAndKeepIt) {
  AsteroidPass pass(scene_->store());
  auto size_of = [](const GlBuffer& b) {
    GLint64 size = 0;
    glGetNamedBufferParameteri64v(b.id, GL_BUFFER_SIZE, &size);
    return size;
  };
  EXPECT_EQ(size_of(pass.transform_buffer), 2048 * 64);
  EXPECT_EQ(size_of(pass.renderable_buffer), 8192 * 144);
  AsteroidPool pool;
  for (int i = 0; i < 2049; ++i) pool.push_back(rock_at({0.0f, 2.48f, 0.0f}, 2, 0.05f));
  pass.upload(pool);
  EXPECT_EQ(pass.transform_capacity, 2049);
  EXPECT_EQ(size_of(pass.transform_buffer), 2049 * 64);
  EXPECT_EQ(pass.renderable_capacity, 8192);

  AsteroidPool small;
  small.push_back(rock_at({0.0f, 2.48f, 0.0f}, 2, 0.05f));
  pass.upload(small);
  EXPECT_EQ(pass.transform_capacity, 2049);
  EXPECT_EQ(size_of(pass.transform_buffer), 2049 * 64);
  AsteroidTransform first{};
  glGetNamedBufferSubData(pass.transform_buffer.id, 0, sizeof(first), &first);
  EXPECT_EQ(first.position, glm::vec3(0.0f, 2.48f, 0.0f));
}

TEST_F(BodiesGl, PickupGlowLightsTheGroundBelowAVisiblePickup) {
  PickupGlowPass glow(scene_->store());
  PickupRender shown;
  shown.position = {0.0f, 2.48f, -0.4f};
  shown.color = {0.4f, 2.5f, 4.0f};
  shown.fade = 1.0f;
  PickupRender faded = shown;
  faded.position = {0.6f, 2.48f, -0.4f};
  faded.fade = 0.0f;
  const std::vector<PickupRender> list = {shown, faded};
  scene_->begin();
  glow.render(glm::mat4(1.0f), list);
  const auto frame = scene_->read_back();
  const glm::vec4 lit = frame.color_at(scene_->project(glm::normalize(shown.position) * kPickupGlowGroundRadius));
  EXPECT_GT(lit.b, 0.5f);
  const glm::vec4 dark = frame.color_at(scene_->project(glm::normalize(faded.position) * kPickupGlowGroundRadius));
  EXPECT_EQ(dark, glm::vec4(0.0f));
  EXPECT_TRUE(frame.all_finite());
  EXPECT_EQ(frame.stencil_at(scene_->project(glm::normalize(shown.position) * kPickupGlowGroundRadius)), 0);
}

TEST_F(BodiesGl, EmptyPoolHasNoDraws) {
  AsteroidPass pass(scene_->store());
  AsteroidPool pool;
  pass.upload(pool);
  EXPECT_FALSE(pass.has_draws());
  scene_->begin();
  pass.submit_draws(pass.program.id);  // nothing happens
  EXPECT_EQ(scene_->covered_pixels(), 0u);
}

struct Probe {
  const char* what;
  glm::vec3 render_pos;
  int stencil;
};

TEST_F(BodiesGl, EachBodyCoversItsProjectionWithItsStencilMark) {
  const Mesh ship_mesh = make_ship_mesh();
  ShipPass ship(scene_->store());
  AsteroidPass asteroids(scene_->store());
  EnemyBodyPass enemies(scene_->store());
  PickupPass pickups(scene_->store());

  scene_->begin();
  ship.render(ship_mesh, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f);

  AsteroidPool pool;
  pool.push_back(rock_at({0.55f, 2.48f, -0.35f}, 1, 0.09f));
  scene_->draw_asteroids(asteroids, pool);

  std::vector<EnemyRender> list;
  const EnemyArchetype kinds[] = {EnemyArchetype::Skimmer, EnemyArchetype::Driller, EnemyArchetype::Hunter,
                                  EnemyArchetype::Turret,  EnemyArchetype::Swarmer, EnemyArchetype::Minelayer};
  std::vector<Probe> probes = {{"ship", {0.0f, 2.48f, 0.0f}, 3}, {"asteroid", {0.55f, 2.48f, -0.35f}, 0}};
  for (int k = 0; k < 6; ++k) {
    EnemyRender e;
    e.archetype = kinds[k];
    e.position = {-0.75f + 0.3f * static_cast<float>(k), 2.48f, -0.75f};
    e.hit_radius = 0.07f;
    e.color = {3.6f, 0.45f, 0.3f};
    list.push_back(e);
    probes.push_back({"enemy", e.position, 2});
  }
  enemies.render(glm::mat4(1.0f), list);
  PickupRender p;
  p.position = {-0.55f, 2.48f, -0.3f};
  p.color = {2.5f, 0.7f, 0.15f};
  p.fade = 1.0f;
  std::vector<PickupRender> plist = {p};
  pickups.render(glm::mat4(1.0f), plist, 0.0f);
  probes.push_back({"pickup", p.position, 0});

  const auto frame = scene_->read_back();
  for (const Probe& probe : probes) {
    SCOPED_TRACE(probe.what);
    const glm::ivec2 px = scene_->project(probe.render_pos);
    ASSERT_TRUE(scene_->covered(frame, px)) << px.x << "," << px.y;
    EXPECT_EQ(frame.stencil_at(px), probe.stencil);
  }
  EXPECT_EQ(frame.stencil_at({2, 2}), 0);
  EXPECT_TRUE(frame.all_finite());
}

TEST_F(BodiesGl, EnemiesOnlyAddTheirBitAndFailedDepthLeavesTheStencilAlone) {
  const Mesh ship_mesh = make_ship_mesh();
  ShipPass ship(scene_->store());
  EnemyBodyPass enemies(scene_->store());
  PickupPass pickups(scene_->store());
  const glm::vec3 eye = scene_->eye();
  const glm::vec3 ship_pos(0.0f, 2.48f, 0.0f);
  const glm::vec3 blocker(0.5f, 2.48f, -0.2f);

  scene_->begin();
  ship.render(ship_mesh, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f);
  // A pickup held still stands in front of where the second enemy will be.
  PickupRender p;
  p.position = blocker;
  p.color = {2.5f, 0.7f, 0.15f};
  p.fade = 1.0f;
  const std::vector<PickupRender> plist = {p};
  pickups.render(glm::mat4(1.0f), plist, 0.0f);

  auto enemy_at = [](glm::vec3 pos, float r) {
    EnemyRender e;
    e.archetype = EnemyArchetype::Hunter;
    e.position = pos;
    e.hit_radius = r;
    e.color = {3.6f, 0.45f, 0.3f};
    return e;
  };
  const std::vector<EnemyRender> list = {
      enemy_at(ship_pos + 0.3f * (eye - ship_pos), 0.01f),            // over the ship, nearer the camera
      enemy_at(blocker + 0.4f * (blocker - eye) / 2.0f, 0.012f),      // hidden behind the pickup
      enemy_at({-0.5f, 2.48f, -0.3f}, 0.05f),                         // over nothing
  };
  enemies.render(glm::mat4(1.0f), list);
  EXPECT_EQ(glIsEnabled(GL_STENCIL_TEST), GL_FALSE);
  GLint mask = 0;
  glGetIntegerv(GL_STENCIL_WRITEMASK, &mask);
  EXPECT_EQ(mask & 0xFF, 0xFF);

  const auto frame = scene_->read_back();
  EXPECT_EQ(frame.stencil_at(scene_->project(ship_pos)), 3);
  EXPECT_EQ(frame.stencil_at(scene_->project(blocker)), 0);
  EXPECT_EQ(frame.stencil_at(scene_->project({-0.5f, 2.48f, -0.3f})), 2);

  // Only unknown archetypes: nothing drawn, the stencil test stays off.
  scene_->begin();
  EnemyRender odd = enemy_at({-0.5f, 2.48f, -0.3f}, 0.05f);
  odd.archetype = static_cast<EnemyArchetype>(7);
  const std::vector<EnemyRender> odd_list = {odd};
  enemies.render(glm::mat4(1.0f), odd_list);
  EXPECT_EQ(glIsEnabled(GL_STENCIL_TEST), GL_FALSE);
  EXPECT_EQ(scene_->covered_pixels(), 0u);
}

// The ship over the lit day side used to be a grey hull as bright as the
// cloud deck under it, and nothing glowed along its edges: players saw an
// outline and no ship. Whatever the sun does, the hull stays dark and its
// edges shine above the bloom threshold, brighter than any lit cloud.
TEST_F(BodiesGl, ShipHullStaysDarkAndItsEdgesGlowInAnySun) {
  BodyScene close(480, 270);
  ASSERT_TRUE(close.ready()) << close.error();
  // Near the ship, looking down on it the way the chase camera does.
  close.set_camera({0.0f, 3.1f, 0.4f}, {0.0f, 2.48f, -0.05f}, {0.0f, 0.0f, -1.0f}, 54.0f);
  const Mesh ship_mesh = make_ship_mesh();
  ShipPass ship(close.store());

  const glm::mat4 model = ship_model_matrix(0.0f, 0.0f);
  const auto world = [&model](glm::vec3 hull) { return glm::vec3(model * glm::vec4(hull, 1.0f)); };
  // Inside the two big top faces, about 0.2 hull units from any edge.
  const std::array<glm::vec3, kShipShardCount> centroids = ship_shard_centroids();
  const glm::vec3 interiors[2] = {centroids[0], centroids[2]};
  // Just inside the middle of each leading edge.
  const glm::vec3 right_edge = glm::mix(glm::vec3(0.55f, 0.04f, -0.35f), centroids[0], 0.1f);
  const glm::vec3 left_edge = glm::mix(glm::vec3(-0.55f, 0.04f, -0.35f), centroids[2], 0.1f);
  const glm::vec3 edges[2] = {right_edge, left_edge};

  const auto luminance = [](glm::vec4 c) { return 0.2126f * c.r + 0.7152f * c.g + 0.0722f * c.b; };
  struct Sun {
    const char* name;
    glm::vec3 dir;
  };
  for (const Sun& sun : {Sun{"overhead", {0.0f, 1.0f, 0.0f}}, Sun{"low from the side", {1.0f, 0.25f, 0.2f}},
                         Sun{"behind the planet", {0.0f, -1.0f, 0.0f}}}) {
    SCOPED_TRACE(sun.name);
    close.set_sun(sun.dir);
    close.begin();
    ship.render(ship_mesh, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f);
    const auto frame = close.read_back();
    ASSERT_TRUE(frame.all_finite());
    for (const glm::vec3& hull : interiors) {
      const glm::ivec2 px = close.project(world(hull));
      ASSERT_EQ(frame.stencil_at(px), kShipStencil) << px.x << "," << px.y;
      // A white surface in overhead sun is 2.5 here; lit clouds are about half that.
      EXPECT_LT(luminance(frame.color_at(px)), 0.15f) << "interior at " << px.x << "," << px.y;
    }
    for (const glm::vec3& hull : edges) {
      const glm::ivec2 px = close.project(world(hull));
      float brightest = 0.0f;
      for (int dy = -1; dy <= 1; ++dy) {
        for (int dx = -1; dx <= 1; ++dx) {
          const glm::ivec2 q = px + glm::ivec2(dx, dy);
          if (frame.stencil_at(q) == kShipStencil) brightest = std::max(brightest, luminance(frame.color_at(q)));
        }
      }
      EXPECT_GT(brightest, 1.2f) << "edge at " << px.x << "," << px.y;
    }
  }
}

// After a lost run the hull flies apart; the shadow program used to draw the
// whole hull where it had been, so a shadow hung in the air beside the shards.
// Seen through one camera, the shadow program must cover what the ship covers.
TEST_F(BodiesGl, ShipShadowFollowsTheShardsOfABrokenShip) {
  BodyScene close(320, 180);
  ASSERT_TRUE(close.ready()) << close.error();
  close.set_camera({0.0f, 3.2f, 0.5f}, {0.0f, 2.6f, -0.05f}, {0.0f, 0.0f, -1.0f}, 54.0f);
  close.set_light_view_proj(close.view_proj());
  const Mesh ship_mesh = make_ship_mesh();
  ShipPass ship(close.store());
  const glm::mat4 model = ship_model_matrix(0.3f, 0.2f);

  const auto mask = [](const test::BodyFrame& f, int value) {
    std::vector<bool> m(f.stencil.size());
    for (std::size_t i = 0; i < m.size(); ++i) m[i] = f.stencil[i] == value;
    return m;
  };
  const auto ship_mask = [&](float death) {
    close.begin();
    ship.render(ship_mesh, 0.3f, 0.2f, 0.0f, 0.0f, death);
    return mask(close.read_back(), kShipStencil);
  };
  const auto shadow_mask = [&](float death) {
    close.begin();
    gl_state_cache().apply(PassState{true, true, 0, 0});
    glEnable(GL_STENCIL_TEST);
    glStencilFunc(GL_ALWAYS, 1, 0xFF);
    glStencilOp(GL_KEEP, GL_KEEP, GL_REPLACE);
    glUseProgram(ship.shadow_program.id);
    glUniformMatrix4fv(ship.shadow_model, 1, GL_FALSE, glm::value_ptr(model));
    glUniform1f(ship.shadow_death_seconds, death);
    glBindVertexArray(ship_mesh.vao.id);
    glDrawElements(GL_TRIANGLES, ship_mesh.index_count, GL_UNSIGNED_INT, nullptr);
    glDisable(GL_STENCIL_TEST);
    return mask(close.read_back(), 1);
  };
  const auto count = [](const std::vector<bool>& m) { return std::count(m.begin(), m.end(), true); };
  const auto differing = [](const std::vector<bool>& a, const std::vector<bool>& b) {
    std::ptrdiff_t n = 0;
    for (std::size_t i = 0; i < a.size(); ++i) n += a[i] != b[i] ? 1 : 0;
    return n;
  };

  const std::vector<bool> whole = ship_mask(0.0f);
  ASSERT_GT(count(whole), 200);
  for (const float death : {0.0f, 0.25f, 0.6f}) {
    SCOPED_TRACE(death);
    const std::vector<bool> drawn = ship_mask(death);
    const std::vector<bool> shadow = shadow_mask(death);
    ASSERT_GT(count(drawn), 100);
    // The same transform through two programs: at most a rim of pixels apart.
    EXPECT_LT(differing(drawn, shadow), count(drawn) / 20);
    // And the shards have really moved, so the match above means something.
    if (death > 0.0f) {
      EXPECT_GT(differing(drawn, whole), count(whole) / 2);
    }
  }
}

TEST_F(BodiesGl, TintVariesAnAsteroidsColourWithoutMakingItLookLikeAnotherMaterial) {
  // One body filling the view, drawn in each material with each tint; the
  // picture is judged by its mean colour's chromaticity (r, g, b over their sum).
  BodyScene close(240, 240);
  ASSERT_TRUE(close.ready()) << close.error();
  const glm::vec3 centre(0.0f, 2.48f, 0.0f);
  close.set_camera({0.0f, 2.95f, 0.3f}, centre, {0.0f, 0.0f, -1.0f}, 40.0f);
  close.set_sun({0.3f, 1.0f, 0.4f});
  AsteroidPass pass(close.store());
  const auto mean_colour = [&](int material, int tint) {
    Asteroid a = rock_at(centre, 1, 0.16f);
    a.material = static_cast<AsteroidMaterial>(material);
    a.tint = static_cast<std::uint8_t>(tint);
    AsteroidPool pool;
    pool.push_back(a);
    close.begin();
    pass.upload(pool);
    pass.run_assemble(glm::mat4(1.0f), extract_frustum_planes(close.view_proj()), close.eye(),
                      compute_planet_occlusion_state(close.frame_view()));
    pass.submit_draws(pass.program.id);
    const auto f = close.read_back();
    const BodyScene::Coverage c = BodyScene::coverage(f);
    EXPECT_GT(c.pixels, static_cast<std::size_t>(f.width * f.height / 4)) << "the body should fill much of the view";
    return c.mean;
  };
  const auto chroma = [](glm::dvec3 c) { return c / std::max(c.r + c.g + c.b, 1e-9); };
  const auto luma = [](glm::dvec3 c) { return 0.2126 * c.r + 0.7152 * c.g + 0.0722 * c.b; };
  const auto apart = [](glm::dvec3 a, glm::dvec3 b) {
    const glm::dvec3 d = glm::abs(a - b);
    return std::max({d.r, d.g, d.b});
  };

  glm::dvec3 colour[3][3];
  for (int m = 0; m < 3; ++m)
    for (int t = 0; t < 3; ++t) colour[m][t] = mean_colour(m, t);

  const char* names[3] = {"rock", "gold", "ice"};
  for (int m = 0; m < 3; ++m) {
    for (int t = 1; t < 3; ++t) {
      SCOPED_TRACE(std::string(names[m]) + " tint " + std::to_string(t));
      // A variant of the same material: nearly the same hue and brightness.
      EXPECT_LT(apart(chroma(colour[m][t]), chroma(colour[m][0])), 0.03);
      EXPECT_NEAR(luma(colour[m][t]) / luma(colour[m][0]), 1.0, 0.25);
    }
  }
  // Whatever their tints, two materials stay further apart than that.
  for (int m = 0; m < 3; ++m) {
    for (int o = m + 1; o < 3; ++o) {
      for (int t = 0; t < 3; ++t) {
        for (int u = 0; u < 3; ++u) {
          SCOPED_TRACE(std::string(names[m]) + " tint " + std::to_string(t) + " against " + names[o] + " tint " +
                       std::to_string(u));
          EXPECT_GT(apart(chroma(colour[m][t]), chroma(colour[o][u])), 0.05);
        }
      }
    }
  }
}

}  // namespace
}  // namespace zelvo
