#pragma once
// The player ship at its fixed place in render space, marking stencil value 3
// under it for the outline; and the ship's depth-only program for the sun
// shadow map, which the frame draws itself.
//
// Life cycle: construct; per frame `render` with the shared ship mesh; destroy.
// The stencil test is off again when `render` returns, also after a throw.

#include <array>

#include <glm/mat3x3.hpp>
#include <glm/mat4x4.hpp>
#include <glm/vec3.hpp>

#include "assets_io/asset_store.h"
#include "render/gl.h"
#include "render/gl_objects.h"

namespace zelvo {

struct Mesh;

inline constexpr float kShipPitch = -0.12217305f;  // -7 degrees, nose down
inline constexpr float kShipScale = 0.09f;
inline constexpr glm::vec3 kShipBaseColor{0.32f, 0.38f, 0.48f};
inline constexpr glm::vec3 kShipAccentColor{0.7f, 0.86f, 1.0f};
inline constexpr int kShipShardCount = 10;
inline constexpr int kShipStencil = 3;

// translate(0, 2.48, 0) * rotate(heading, Y) * rotate(bank, Z) * rotate(pitch, X) * scale.
glm::mat4 ship_model_matrix(float heading, float bank);
// transpose(inverse(upper 3x3 of model)).
glm::mat3 ship_normal_matrix(const glm::mat4& model);
// The centre of each hull triangle, the point its shard turns about when the
// ship breaks apart.
std::array<glm::vec3, kShipShardCount> ship_shard_centroids();

class ShipPass {
 public:
  explicit ShipPass(const AssetStore& store);

  // `bank` is the bank plus spin of the scene; times in seconds.
  void render(const Mesh& ship, float heading, float bank, float invuln, float boost, float death);

  GlProgram program;  // "ship"
  struct Uniforms {
    GLint model = -1;
    GLint normal_mat = -1;
    GLint base_color = -1;
    GLint accent_color = -1;
    GLint invuln_seconds = -1;
    GLint boost_intensity = -1;
    GLint death_seconds = -1;
    GLint shard_centroid = -1;
  } uniforms;
  GlProgram shadow_program;         // "shadow_ship", vertex stage only
  GLint shadow_model = -1;          // its "uModel"
  GLint shadow_death_seconds = -1;  // its "uDeathSeconds": the shadow follows the shards
};

}  // namespace zelvo
