#include "render/passes/ship_pass.h"

#include <glm/gtc/matrix_transform.hpp>
#include <glm/matrix.hpp>

#include "render/mesh.h"
#include "render/mesh_builders.h"

namespace zelvo {

glm::mat4 ship_model_matrix(float heading, float bank) {
  glm::mat4 m = glm::translate(glm::mat4(1.0f), glm::vec3(0.0f, 2.48f, 0.0f));
  m = glm::rotate(m, heading, glm::vec3(0.0f, 1.0f, 0.0f));
  m = glm::rotate(m, bank, glm::vec3(0.0f, 0.0f, 1.0f));
  m = glm::rotate(m, kShipPitch, glm::vec3(1.0f, 0.0f, 0.0f));
  return glm::scale(m, glm::vec3(kShipScale));
}

glm::mat3 ship_normal_matrix(const glm::mat4& model) { return glm::transpose(glm::inverse(glm::mat3(model))); }

std::array<glm::vec3, kShipShardCount> ship_shard_centroids() {
  std::array<glm::vec3, kShipShardCount> out{};
  for (int t = 0; t < kShipShardCount; ++t) {
    const float* c = &detail::kShipTris[9 * t];
    const glm::vec3 a(c[0], c[1], c[2]), b(c[3], c[4], c[5]), d(c[6], c[7], c[8]);
    out[static_cast<std::size_t>(t)] = (a + b + d) / 3.0f;
  }
  return out;
}

ShipPass::ShipPass(const AssetStore&) {}

void ShipPass::render(const Mesh&, float, float, float, float, float) {}

}  // namespace zelvo
