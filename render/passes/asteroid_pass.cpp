#include "render/passes/asteroid_pass.h"

namespace zelvo {

// ---- the pass ------------------------------------------------------------------

namespace detail {
void build_asteroid_pool_entry(AsteroidPoolEntry&, const SphereMeshData&, GLuint, GLintptr) {}
}  // namespace detail

AsteroidPass::AsteroidPass(const AssetStore&) {}

void AsteroidPass::upload(const AsteroidPool& pool) {
  has_draws_ = 0;
  renderable_count_ = 0;
  if (pool.empty()) return;
  flatten_asteroid_pool(pool, staging);
  renderable_count_ = static_cast<std::uint32_t>(staging.renderables.size());
}

void AsteroidPass::run_assemble(const glm::mat4&, const FrustumPlanes&, glm::vec3, const PlanetOcclusionState&) {}

void AsteroidPass::submit_draws(GLuint) {}

}  // namespace zelvo
