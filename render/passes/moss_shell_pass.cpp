#include "render/passes/moss_shell_pass.h"

namespace zelvo {

// Placeholder until the layer's shaders land: builds nothing, draws nothing.
MossShellPass::MossShellPass(const AssetStore&) {}

void MossShellPass::render(const Mesh&, const glm::mat4&) {}

}  // namespace zelvo
