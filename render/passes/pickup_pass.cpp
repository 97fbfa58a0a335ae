#include "render/passes/pickup_pass.h"

namespace zelvo {

PickupInstance make_pickup_instance(const glm::mat4& treadmill, const PickupRender& pickup) {
  const glm::mat3 r(treadmill);
  PickupInstance inst;
  inst.position = glm::vec3(treadmill * glm::vec4(pickup.position, 1.0f));
  inst.seed = pickup.seed;
  inst.color = pickup.color;
  inst.fade = pickup.fade;
  inst.axis0 = r * pickup.rotation[0];
  inst.axis1 = r * pickup.rotation[1];
  inst.axis2 = r * pickup.rotation[2];
  return inst;
}

PickupMotion bomb_pickup_motion(float motion) { return {motion * 1.1f, 1.6f, motion * 0.035f}; }
PickupMotion rapid_pickup_motion(float motion) { return {motion * 2.4f, 2.4f, motion * 0.02f}; }

void stage_pickups(const glm::mat4& treadmill, std::span<const PickupRender> pickups,
                   std::vector<PickupInstance>& bombs, std::vector<PickupInstance>& rapids) {
  bombs.clear();
  rapids.clear();
  for (const PickupRender& p : pickups) {
    (p.rapid ? rapids : bombs).push_back(make_pickup_instance(treadmill, p));
  }
}

PickupPass::PickupPass(const AssetStore&) {}

void PickupPass::render(const glm::mat4&, std::span<const PickupRender>, float) {}

}  // namespace zelvo
