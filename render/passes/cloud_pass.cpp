#include "render/passes/cloud_pass.h"

namespace zelvo {

// Placeholder until the layer's shaders land: builds nothing, draws nothing.
CloudPass::CloudPass(const AssetStore&) {}

void CloudPass::render(const Mesh&, const glm::mat4&) {}

}  // namespace zelvo
