// Close-up pictures of the body passes for a person to look at: written only
// when ZELVO_GALLERY_DIR names a directory, as <dir>/bodies-<scene>.png. The
// HDR target is shown through a plain filmic curve, not the game's grade.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include <random>

#include <glm/gtc/quaternion.hpp>
#include <gtest/gtest.h>

#include "render/frame_view.h"
#include "render/mesh.h"
#include "render/passes/asteroid_pass.h"
#include "render/passes/body_scene.h"
#include "render/passes/enemy_body_pass.h"
#include "render/passes/pickup_glow_pass.h"
#include "render/passes/pickup_pass.h"
#include "render/passes/ship_pass.h"
#include "asteroids/spawning.h"
#include "support/gl_context.h"
#include "support/gl_test.h"

namespace zelvo {
namespace {

// Stages three kinds of scene through the body passes in a 960 by 540 target and saves five PNGs.
// Each test builds its passes from the scene's store, places the camera, fills pools or render
// lists, then draws between begin and read_back. The fixture's dir_ serves as output prefix and as
// the sign that SetUp got past its skip. The checks cover only finite pixels and a successful
// write, so how a picture looks is left to the viewer.
AsteroidWound wound(glm::vec3 dir, float radius, float depth, float fresh) {
  AsteroidWound w;
  w.dir = dir;
  w.radius = radius;
  w.depth = depth;
  w.weight = 1.0f;
  w.fresh = fresh;
  return w;
}

class BodiesGallery : public test::BodySceneGl {
 protected:
  BodiesGallery() : BodySceneGl(960, 540) {}
  void SetUp() override {
    const char* dir = std::getenv("ZELVO_GALLERY_DIR");
    // Unset and empty both skip. GTEST_SKIP returns at once, so dir_ stays empty, which TearDown
    // relies on.
    if (dir == nullptr || *dir == '\0') GTEST_SKIP() << "ZELVO_GALLERY_DIR not set";
    dir_ = dir;
    BodySceneGl::SetUp();
    // A fatal failure in the base SetUp returns only from that function, so it has to be checked
    // before scene_ is used.
    if (HasFatalFailure()) return;
    // A fixed time keeps whatever depends on it the same from run to run.
    scene_->set_time(1.3f);
  }
  // A skipped test never brought the context up, so it has no stage and no
  // error watch to close.
  void TearDown() override {
    // dir_ is set before the base setup starts, so a setup that fails part way still gets its
    // teardown.
    if (!dir_.empty()) BodySceneGl::TearDown();
  }
  std::string path(const char* name) const { return dir_ + "/bodies-" + name + ".png"; }
  std::string dir_;
};

// Three bodies of each material side by side: whole, wounded, hot; then a
// shielded rock, a compound gold body with one lobe just hit, and a cut piece.
TEST_F(BodiesGallery, AsteroidsOfEachMaterial) {
  AsteroidPass pass(scene_->store());
  // The view is nearly straight down, so +Y would be almost parallel to it; -Z is up instead, and
  // rows with larger z appear lower in the picture.
  scene_->set_camera({0.0f, 4.3f, 0.35f}, {0.0f, 2.48f, 0.0f}, {0.0f, 0.0f, -1.0f}, 45.0f);
  AsteroidPool pool;
  for (int m = 0; m < 3; ++m) {
    for (int k = 0; k < 3; ++k) {
      Asteroid a;
      a.state = AsteroidState::Orbiting;
      a.material = static_cast<AsteroidMaterial>(m);
      // Each material has its own run of six shapes: m = 0 uses 0, 2, 4, m = 1 uses 6, 8, 10 and m
      // = 2 uses 12, 14, 16.
      a.shape = static_cast<std::uint8_t>(6 * m + 2 * k);
      a.tint = static_cast<std::uint8_t>(k);
      a.radius = 0.2f;
      a.position = {-1.0f + 0.5f * static_cast<float>(k), 2.48f, -0.5f + 0.5f * static_cast<float>(m)};
      a.orientation = glm::angleAxis(0.6f + static_cast<float>(m + k), glm::normalize(glm::vec3(1, 2, 0.5f)));
      if (k >= 1) {
        // Wound directions are in the body's own space. The transpose of a rotation is its
        // inverse, so it carries a world direction into that space and the wound faces the camera
        // however the body is turned.
        const glm::mat3 inv = glm::transpose(glm::mat3_cast(a.orientation));
        const glm::vec3 to_cam = inv * glm::normalize(glm::vec3(0.1f, 1.0f, 0.25f));
        a.wounds = {wound(to_cam, 0.3f, 0.14f, k == 2 ? 0.15f : 0.0f),
                    wound(inv * glm::normalize(glm::vec3(-0.8f, 0.6f, 0.3f)), 0.22f, 0.08f, 0.0f)};
      }
      pool.push_back(a);
      if (k == 2) {
        // Heat lives in the pool's own array, so it is set after push_back, when back() belongs to
        // this body.
        pool.heat.back() = 3.0f;
      }
    }
  }
  // A shielded rock, a compound gold body and a cut piece in front.
  Asteroid shielded;
  shielded.state = AsteroidState::Orbiting;
  shielded.shape = 1;
  shielded.radius = 0.12f;
  shielded.position = {0.65f, 2.48f, -0.5f};
  shielded.flags = asteroid_flag(AsteroidFlags::Shielded);
  shielded.shield_charges = 4.0f;
  pool.push_back(shielded);
  Asteroid compound;
  compound.state = AsteroidState::Orbiting;
  compound.material = AsteroidMaterial::Gold;
  // Large enough to enclose the lobes: the furthest centre is about 0.108 away, plus a lobe radius
  // of 0.09, or about 0.198.
  compound.radius = 0.25f;
  compound.position = {0.65f, 2.48f, 0.0f};
  for (int k = 0; k < 3; ++k) {
    AsteroidLobe lobe;
    lobe.shape = static_cast<std::uint8_t>(7 + k);
    lobe.radius = 0.09f;
    lobe.tint = static_cast<std::uint8_t>(k);
    lobe.flash = k == 2 ? 0.05f : 0.0f;  // one lobe just hit
    const float fk = static_cast<float>(k);
    // Steps of 2.1 radians, about 120 degrees, spread the lobes round a ring of radius 0.1, each
    // 0.02 higher than the last.
    lobe.offset = glm::vec3(std::cos(2.1f * fk), 0.2f * fk, std::sin(2.1f * fk)) * 0.1f;
    compound.lobes.push_back(lobe);
  }
  pool.push_back(compound);
  Asteroid cut;
  cut.state = AsteroidState::Orbiting;
  cut.shape = 3;
  // Shape, piece and cut variant together choose the mesh bucket; the variant keeps its default
  // here.
  cut.piece = 2;
  cut.radius = 0.12f;
  cut.position = {0.65f, 2.48f, 0.5f};
  cut.orientation = glm::angleAxis(2.0f, glm::vec3(0, 1, 0));
  pool.push_back(cut);

  scene_->begin();
  scene_->draw_asteroids(pass, pool);
  const auto f = scene_->read_back();
  // EXPECT lets the test go on, so a picture with bad pixels is still written and can be looked
  // at.
  EXPECT_TRUE(f.all_finite());
  EXPECT_TRUE(test::write_body_png(f, path("asteroids")));
}

TEST_F(BodiesGallery, ShipEnemiesAndPickups) {
  const Mesh ship_mesh = make_ship_mesh();
  ShipPass ship(scene_->store());
  EnemyBodyPass enemies(scene_->store());
  PickupPass pickups(scene_->store());
  PickupGlowPass glow(scene_->store());
  scene_->set_camera({0.0f, 3.05f, 0.55f}, {0.0f, 2.48f, -0.25f}, {0.0f, 0.0f, -1.0f}, 50.0f);

  struct Shot {
    const char* name;
    float invuln, boost, death;
  };
  for (const Shot& s : {Shot{"ship", 0.0f, 0.0f, 0.0f}, Shot{"ship-boost-invulnerable", 0.8f, 1.0f, 0.0f},
                        Shot{"ship-breaking", 0.0f, 0.0f, 0.35f}}) {
    // Starts every shot from an empty target; otherwise the previous ship would remain in the
    // picture.
    scene_->begin();
    ship.render(ship_mesh, 0.5f, 0.25f, s.invuln, s.boost, s.death);
    std::vector<EnemyRender> list;
    // Indexed by archetype value. Components above 1 are meant for the HDR target.
    const glm::vec3 colours[6] = {{3.8f, 1.6f, 0.3f}, {4.5f, 3.2f, 0.2f}, {3.8f, 1.6f, 0.3f},
                                  {3.6f, 0.45f, 0.3f}, {3.8f, 1.6f, 0.3f}, {4.5f, 3.2f, 0.2f}};
    for (int k = 0; k < 6; ++k) {
      EnemyRender e;
      e.archetype = static_cast<EnemyArchetype>(k);
      e.position = {-0.6f + 0.24f * static_cast<float>(k), 2.48f, -0.55f};
      e.hit_radius = 0.08f;
      e.color = colours[k];
      e.phase = 0.7f * static_cast<float>(k);
      e.hit_flash = k == 2 ? 0.2f : 0.0f;
      list.push_back(e);
    }
    // With the identity matrix the positions are used as given.
    enemies.render(glm::mat4(1.0f), list);
    std::vector<PickupRender> plist;
    for (int k = 0; k < 2; ++k) {
      PickupRender p;
      p.rapid = k == 1;
      p.position = {-0.3f + 0.6f * static_cast<float>(k), 2.48f, -0.1f};
      p.color = k == 1 ? glm::vec3(0.4f, 2.5f, 4.0f) : glm::vec3(2.5f, 0.7f, 0.15f);
      p.fade = 1.0f;
      p.seed = 0.3f * static_cast<float>(k);
      plist.push_back(p);
    }
    pickups.render(glm::mat4(1.0f), plist, 1.0f);
    const auto f = scene_->read_back();
    EXPECT_TRUE(f.all_finite());
    EXPECT_TRUE(test::write_body_png(f, path(s.name)));
  }
}

// The chase camera's view of a field as the game spawns it, with some bodies
// wounded, hot or just hit, around the ship and a few enemies.
TEST_F(BodiesGallery, FieldAtGameScale) {
  const Mesh ship_mesh = make_ship_mesh();
  ShipPass ship(scene_->store());
  AsteroidPass asteroids(scene_->store());
  EnemyBodyPass enemies(scene_->store());
  // A fixed seed repeats the field, but adding or removing a draw changes every body after it. The
  // standard fixes the engine's sequence, not the distribution's results, so the layout can differ
  // between standard libraries.
  std::mt19937 rng(7);
  std::uniform_real_distribution<float> u(-1.0f, 1.0f);
  AsteroidPool pool;
  for (int i = 0; i < 60; ++i) {
    AsteroidSpec spec;
    spec.state = AsteroidState::Orbiting;
    spec.material = static_cast<AsteroidMaterial>(i % 3);
    // Maps u from -1..1 to 0..1, giving radii from 0.1 to 0.28; u = 0 gives 0.19.
    spec.radius = 0.1f + 0.18f * (0.5f + 0.5f * u(rng));
    // Keeps y positive, so bodies lie on the upper side; z before normalising runs from -1.0 to
    // 0.6, leaning towards the top of the picture.
    spec.direction = glm::normalize(glm::vec3(1.1f * u(rng), 1.0f, 0.8f * u(rng) - 0.2f));
    spawn_asteroid(pool, spec, rng);
    const std::size_t k = pool.size() - 1;
    // The three remainders overlap on purpose of variety: body 17 is wounded and hot, and body 57
    // is wounded, hot and just hit.
    if (i % 4 == 1) {
      pool.wounds[k].push_back(wound(glm::normalize(glm::vec3(u(rng), 1.0f, u(rng))), 0.3f, 0.12f, 0.1f));
      // Lobes carry wounds of their own; a body without lobes skips this loop.
      for (AsteroidLobe& lobe : pool.lobes[k]) lobe.wounds.push_back(wound({0.0f, 1.0f, 0.0f}, 0.3f, 0.12f, 0.0f));
    }
    if (i % 5 == 2) pool.heat[k] = 2.5f;
    if (i % 9 == 3) pool.hit_flash[k] = 0.08f;
  }
  scene_->set_camera({0.0f, 4.35f, 1.15f}, {0.0f, 2.48f, 0.0f}, {0.0f, 0.0f, -1.0f}, 54.0f);
  scene_->begin();
  ship.render(ship_mesh, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f);
  scene_->draw_asteroids(asteroids, pool);
  std::vector<EnemyRender> list;
  for (int k = 0; k < 6; ++k) {
    EnemyRender e;
    e.archetype = static_cast<EnemyArchetype>(k);
    // Normalising and scaling puts enemies on the sphere of radius 2.48 rather than a flat row: k
    // = 0 lands near (-1.17, 1.95, -0.98).
    e.position = glm::normalize(glm::vec3(-0.6f + 0.25f * static_cast<float>(k), 1.0f, -0.5f)) * 2.48f;
    e.hit_radius = 0.15f;
    e.color = k == 3 ? glm::vec3(3.6f, 0.45f, 0.3f) : glm::vec3(3.8f, 1.6f, 0.3f);
    e.phase = static_cast<float>(k);
    list.push_back(e);
  }
  enemies.render(glm::mat4(1.0f), list);
  const auto f = scene_->read_back();
  EXPECT_TRUE(f.all_finite());
  EXPECT_TRUE(test::write_body_png(f, path("field")));
}

}  // namespace
}  // namespace zelvo
