#include "render/passes/haze_pass.h"

namespace zelvo {

// Placeholder until the layer's shaders land: builds nothing, draws nothing.
HazePass::HazePass(const AssetStore&) {}

void HazePass::render(const Mesh&, const ActiveCellsPacket&) {}

}  // namespace zelvo
