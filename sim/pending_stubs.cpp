// TEMPORARY: placeholders for simulation steps whose real code is still being
// written. Each block names the module that replaces it; the commit that lands
// the real definition deletes the block here (a duplicate is a link error).

#include "sim/asteroid_field_shim.h"
#include "sim/game_simulation.h"

namespace zelvo {


}  // namespace zelvo
