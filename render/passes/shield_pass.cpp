#include "render/passes/shield_pass.h"

namespace zelvo {

// Placeholder until the layer's shaders land: builds nothing, draws nothing.
ShieldPass::ShieldPass(const AssetStore&) {}

void ShieldPass::render(const Mesh&, const glm::mat4&, float, const ActiveCellsPacket&) {}

}  // namespace zelvo
