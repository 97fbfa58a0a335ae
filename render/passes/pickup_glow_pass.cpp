#include "render/passes/pickup_glow_pass.h"

#include <glm/geometric.hpp>

namespace zelvo {

void stage_pickup_glows(const glm::mat4& treadmill, std::span<const PickupRender> pickups,
                        std::vector<PickupGlowInstance>& out) {
  out.clear();
  out.reserve(pickups.size());
  for (const PickupRender& p : pickups) {
    if (!(p.fade > 0.0f)) continue;
    const float len = glm::length(p.position);
    if (!(len >= 1e-4f)) continue;
    PickupGlowInstance g;
    g.ground = glm::vec3(treadmill * glm::vec4(glm::normalize(p.position) * kPickupGlowGroundRadius, 1.0f));
    g.size = kPickupGlowSize;
    g.color = p.color * p.fade;
    g.seed = p.seed;
    out.push_back(g);
  }
}

PickupGlowPass::PickupGlowPass(const AssetStore&) {}

void PickupGlowPass::render(const glm::mat4&, std::span<const PickupRender>) {}

}  // namespace zelvo
