// The looks a player must get from the bodies at a glance, measured on the
// HDR frames of the passes: enemies are faceted solids whose every edge burns
// and that wear a danger colour nothing friendly has, a hit flash keeps the
// body's shading, and gold stays metal out of the sun.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include <glm/geometric.hpp>
#include <gtest/gtest.h>

#include "render/frame_view.h"
#include "render/mesh_builders.h"
#include "render/mesh_data.h"
#include "render/passes/asteroid_pass.h"
#include "render/passes/body_scene.h"
#include "render/passes/enemy_body_pass.h"
#include "support/gl_context.h"
#include "support/gl_test.h"

namespace zelvo {
namespace {

using test::BodyFrame;
using test::BodyScene;

float luminance(glm::vec3 c) { return 0.2126f * c.r + 0.7152f * c.g + 0.0722f * c.b; }

// The display luminance (0..255) of every pixel `keep` accepts.
template <class Keep>
std::vector<float> display_luminances(const BodyFrame& f, Keep keep) {
  std::vector<float> out;
  for (int y = 0; y < f.height; ++y) {
    for (int x = 0; x < f.width; ++x) {
      if (!BodyScene::covered(f, {x, y}) || !keep(glm::ivec2(x, y))) continue;
      const glm::vec4 c = f.color_at({x, y});
      out.push_back(luminance({test::display_value(c.r), test::display_value(c.g), test::display_value(c.b)}));
    }
  }
  return out;
}

float percentile(std::vector<float> v, float q) {
  if (v.empty()) return 0.0f;
  const auto k = static_cast<std::size_t>(q * static_cast<float>(v.size() - 1));
  std::nth_element(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(k), v.end());
  return v[k];
}

// One face of a solid: its outward normal and its corners in order around it.
struct Face {
  glm::vec3 normal;
  std::vector<glm::vec3> corners;
};

// Triangles sharing a normal make one face; its corners sorted by angle.
std::vector<Face> faces_of(const SphereMeshData& mesh) {
  std::vector<Face> faces;
  for (std::size_t t = 0; t + 2 < mesh.indices.size(); t += 3) {
    const glm::vec3 n = mesh.vertices[mesh.indices[t]].normal;
    auto it = std::find_if(faces.begin(), faces.end(), [&](const Face& f) { return glm::dot(f.normal, n) > 0.999f; });
    if (it == faces.end()) {
      faces.push_back({n, {}});
      it = faces.end() - 1;
    }
    for (std::size_t k = 0; k < 3; ++k) {
      const glm::vec3 p = mesh.vertices[mesh.indices[t + k]].position;
      const bool known = std::any_of(it->corners.begin(), it->corners.end(),
                                     [&](glm::vec3 c) { return glm::length(c - p) < 1e-4f; });
      if (!known) it->corners.push_back(p);
    }
  }
  for (Face& f : faces) {
    glm::vec3 centre(0.0f);
    for (glm::vec3 c : f.corners) centre += c;
    centre /= static_cast<float>(f.corners.size());
    const glm::vec3 e1 = glm::normalize(f.corners[0] - centre);
    const glm::vec3 e2 = glm::cross(f.normal, e1);
    std::sort(f.corners.begin(), f.corners.end(), [&](glm::vec3 a, glm::vec3 b) {
      return std::atan2(glm::dot(a - centre, e2), glm::dot(a - centre, e1)) <
             std::atan2(glm::dot(b - centre, e2), glm::dot(b - centre, e1));
    });
  }
  return faces;
}

// With ZELVO_GALLERY_DIR set, the frames a test measures are also written
// there as body-looks-<name>.png for a person to look at.
void show(const BodyFrame& f, const std::string& name) {
  const char* dir = std::getenv("ZELVO_GALLERY_DIR");
  if (dir == nullptr || *dir == '\0') return;
  EXPECT_TRUE(test::write_body_png(f, std::string(dir) + "/body-looks-" + name + ".png"));
}

class BodyLooksGl : public test::BodySceneGl {
 protected:
  BodyLooksGl() : BodySceneGl(320, 320) {}
  void SetUp() override {
    BodySceneGl::SetUp();
    if (HasFatalFailure()) return;
    // At time 0 and phase 0 an enemy is unturned and at its resting size, so
    // its corners are where the mesh puts them.
    scene_->set_time(0.0f);
  }

  BodyFrame draw_enemy(EnemyBodyPass& pass, EnemyArchetype kind, glm::vec3 colour, float flash = 0.0f) {
    EnemyRender e;
    e.archetype = kind;
    e.position = kCentre;
    e.hit_radius = kRadius;
    e.color = colour;
    e.hit_flash = flash;
    const std::vector<EnemyRender> list = {e};
    scene_->begin();
    pass.render(glm::mat4(1.0f), list);
    return scene_->read_back();
  }

  BodyFrame draw_asteroids(AsteroidPass& pass, const AsteroidPool& pool) {
    scene_->begin();
    scene_->draw_asteroids(pass, pool);
    return scene_->read_back();
  }

  static constexpr glm::vec3 kCentre{0.0f, 2.48f, 0.0f};
  static constexpr float kRadius = 0.22f;
};

constexpr glm::vec3 kRockColour{3.8f, 1.6f, 0.3f};
constexpr glm::vec3 kIceColour{0.6f, 2.6f, 3.2f};

// The glow used to grow with the distance from the face's centre: triangle
// faces lit only at their corners and the dodecahedron showed a ring inside
// each face. Along every edge of every face turned to the camera, the body
// must burn well above the middle of that face.
TEST_F(BodyLooksGl, EveryEdgeOfEveryVisibleFaceBurns) {
  scene_->set_camera(kCentre + glm::vec3(0.25f, 0.9f, 0.55f), kCentre, {0.0f, 1.0f, 0.0f}, 40.0f);
  EnemyBodyPass pass(scene_->store());
  struct Solid {
    const char* name;
    EnemyArchetype archetype;
    SphereMeshData mesh;
  };
  const Solid solids[] = {{"dodecahedron", EnemyArchetype::Skimmer, make_dodecahedron(1.0f)},
                          {"icosahedron", EnemyArchetype::Driller, make_icosphere(1.0f, 0)},
                          {"octahedron", EnemyArchetype::Hunter, make_octahedron(1.0f)},
                          {"tetrahedron", EnemyArchetype::Turret, make_enemy_tetrahedron()}};
  for (const Solid& solid : solids) {
    for (const glm::vec3 colour : {kRockColour, kIceColour}) {
      SCOPED_TRACE(std::string(solid.name) + (colour == kIceColour ? " ice" : " rock"));
      const BodyFrame f = draw_enemy(pass, solid.archetype, colour);
      ASSERT_TRUE(f.all_finite());
      show(f, std::string("edges-") + solid.name + (colour == kIceColour ? "-ice" : "-rock"));
      const auto lum_at = [&](glm::vec3 local) {
        return luminance(glm::vec3(f.color_at(scene_->project(kCentre + local * kRadius))));
      };
      int faces_seen = 0;
      for (const Face& face : faces_of(solid.mesh)) {
        glm::vec3 centre(0.0f);
        for (glm::vec3 c : face.corners) centre += c;
        centre /= static_cast<float>(face.corners.size());
        const glm::vec3 to_eye = glm::normalize(scene_->eye() - (kCentre + centre * kRadius));
        if (glm::dot(face.normal, to_eye) < 0.45f) continue;  // edge-on faces are a few pixels wide
        ++faces_seen;
        const float middle = lum_at(centre);
        const std::size_t n = face.corners.size();
        for (std::size_t k = 0; k < n; ++k) {
          const glm::vec3 a = face.corners[k], b = face.corners[(k + 1) % n];
          for (const float along : {0.3f, 0.5f, 0.7f}) {
            // Just inside the edge, on this face.
            const glm::vec3 on_edge = glm::mix(a, b, along);
            const glm::vec3 inside = on_edge + glm::normalize(centre - on_edge) * 0.03f;
            EXPECT_GT(lum_at(inside), 2.0f * middle + 0.05f)
                << "edge " << k << " at " << along << ", face middle " << middle;
          }
        }
      }
      EXPECT_GE(faces_seen, 1);
    }
  }
}

// An ice enemy is pale teal like the shield grid. Every enemy must also wear
// the danger accent (red over green, which nothing teal or blue has) on part
// of its body, while its own colour still rules the body as a whole.
TEST_F(BodyLooksGl, EnemiesWearADangerAccentBesideTheirOwnColour) {
  scene_->set_camera(kCentre + glm::vec3(0.25f, 0.9f, 0.55f), kCentre, {0.0f, 1.0f, 0.0f}, 40.0f);
  EnemyBodyPass pass(scene_->store());
  for (int k = 0; k < 6; ++k) {
    SCOPED_TRACE(k);
    const BodyFrame f = draw_enemy(pass, static_cast<EnemyArchetype>(k), kIceColour);
    show(f, "ice-enemy-" + std::to_string(k));
    std::size_t covered = 0, accent = 0;
    glm::dvec3 sum(0.0);
    for (int y = 0; y < f.height; ++y) {
      for (int x = 0; x < f.width; ++x) {
        if (!BodyScene::covered(f, {x, y})) continue;
        const glm::vec4 c = f.color_at({x, y});
        ++covered;
        sum += glm::dvec3(c);
        accent += (c.r > c.g && c.r > 0.3f) ? 1 : 0;
      }
    }
    ASSERT_GT(covered, 1000u);
    EXPECT_GT(accent, covered / 50) << accent << " of " << covered;
    EXPECT_GT(sum.b, sum.r) << "the ice colour still shows";
    EXPECT_GT(sum.g, sum.r);
  }
}

// A hit used to blend the body into flat white: a disc without facets or
// texture. Flashed, the body must be brighter and its light must still vary
// over it, relative to its brightness, much as it does unflashed.
TEST_F(BodyLooksGl, AHitFlashBrightensABodyWithoutFlatteningIt) {
  scene_->set_camera(kCentre + glm::vec3(0.25f, 0.9f, 0.55f), kCentre, {0.0f, 1.0f, 0.0f}, 40.0f);
  struct Look {
    float median, relative_spread;
  };
  const auto look = [](const BodyFrame& f) {
    std::vector<float> lum;
    for (int y = 0; y < f.height; ++y)
      for (int x = 0; x < f.width; ++x)
        if (BodyScene::covered(f, {x, y})) lum.push_back(luminance(glm::vec3(f.color_at({x, y}))));
    EXPECT_GT(lum.size(), 1000u);
    const float median = percentile(lum, 0.5f);
    return Look{median, (percentile(lum, 0.9f) - percentile(lum, 0.1f)) / std::max(median, 1e-6f)};
  };
  const auto compare = [](Look calm, Look hit) {
    EXPECT_GT(hit.median, 1.5f * calm.median);
    // A flat white blend leaves under a tenth; an enemy's burning edges over
    // dark facets vary far more than any flash should keep.
    EXPECT_GT(hit.relative_spread, std::min(0.5f * calm.relative_spread, 0.6f))
        << "calm " << calm.relative_spread << ", hit " << hit.relative_spread;
  };
  {
    EnemyBodyPass pass(scene_->store());
    for (const EnemyArchetype kind : {EnemyArchetype::Hunter, EnemyArchetype::Skimmer}) {
      SCOPED_TRACE(static_cast<int>(kind));
      const BodyFrame calm = draw_enemy(pass, kind, kRockColour);
      const BodyFrame hit = draw_enemy(pass, kind, kRockColour, 0.35f);
      show(hit, "flash-enemy-" + std::to_string(static_cast<int>(kind)));
      compare(look(calm), look(hit));
    }
  }
  AsteroidPass pass(scene_->store());
  for (int material = 0; material < 3; ++material) {
    SCOPED_TRACE(material);
    const auto draw = [&](float flash_seconds) {
      Asteroid a;
      a.state = AsteroidState::Orbiting;
      a.material = static_cast<AsteroidMaterial>(material);
      a.shape = static_cast<std::uint8_t>(6 * material + 1);
      a.radius = kRadius;
      a.position = kCentre;
      a.hit_flash = flash_seconds;
      AsteroidPool pool;
      pool.push_back(a);
      return draw_asteroids(pass, pool);
    };
    const BodyFrame hit = draw(0.12f);
    show(hit, "flash-asteroid-" + std::to_string(material));
    compare(look(draw(0.0f)), look(hit));
  }
}

// Gold out of the sun was a black silhouette beside a readable rock (in the
// game's frames a median of 1-2 of 255 against the rock's 82). Seen from the
// side away from the sun, the way the ship sees bodies on its shell, by day
// and by night: the metal mirrors the sky and the planet while the matte
// rock only catches their diffuse light, so gold's median brightness must
// be at least the rock's. (The old gold reached about half the rock's here,
// which the game's grade turned into black.)
TEST_F(BodyLooksGl, GoldReadsAsMetalInShade) {
  const float column_x[2] = {-0.3f, 0.3f};  // rock, gold
  scene_->set_camera({0.0f, 2.48f, 1.5f}, {0.0f, 2.48f, 0.0f}, {0.0f, 1.0f, 0.0f}, 45.0f);
  AsteroidPass pass(scene_->store());
  AsteroidPool pool;
  for (int column = 0; column < 2; ++column) {
    const auto material = column == 0 ? AsteroidMaterial::Rock : AsteroidMaterial::Gold;
    for (int shape = 0; shape < 3; ++shape) {
      Asteroid a;
      a.state = AsteroidState::Orbiting;
      a.material = material;
      a.shape = static_cast<std::uint8_t>(6 * static_cast<int>(material) + shape);
      a.radius = 0.1f;
      a.position = {column_x[column], 2.18f + 0.3f * static_cast<float>(shape), 0.0f};
      pool.push_back(a);
    }
  }
  struct Sun {
    const char* name;
    glm::vec3 dir;  // toward the sun: behind the bodies, above or below their horizon
  };
  for (const Sun& sun : {Sun{"day", {0.2f, 0.35f, -1.0f}}, Sun{"night", {0.2f, -0.35f, -1.0f}}}) {
    SCOPED_TRACE(sun.name);
    scene_->set_sun(sun.dir);
    const BodyFrame f = draw_asteroids(pass, pool);
    ASSERT_TRUE(f.all_finite());
    show(f, std::string("gold-in-shade-") + sun.name);
    const int split = scene_->project({0.0f, 2.48f, 0.0f}).x;
    const auto rock = display_luminances(f, [&](glm::ivec2 p) { return p.x < split; });
    const auto gold = display_luminances(f, [&](glm::ivec2 p) { return p.x >= split; });
    ASSERT_GT(rock.size(), 300u);
    ASSERT_GT(gold.size(), 300u);
    const float rock_median = percentile(rock, 0.5f), gold_median = percentile(gold, 0.5f);
    EXPECT_GE(gold_median, rock_median) << "rock " << rock_median << ", gold " << gold_median;
    EXPECT_GT(rock_median, 8.0f) << "the rock itself should show in shade";
  }
}

}  // namespace
}  // namespace zelvo
