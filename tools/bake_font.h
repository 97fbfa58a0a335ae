#pragma once
// Bake module: the body font, into the pak and as its loose fallback file.

#include "tools/bake_config.h"
#include "tools/bake_output.h"

namespace zelvo::bake {

void bake_font(BakeOutput& out, const BakeConfig& config);

}  // namespace zelvo::bake
