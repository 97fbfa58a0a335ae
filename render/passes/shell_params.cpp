#include "render/passes/shell_params.h"

#include <algorithm>
#include <cmath>

#include <glm/gtc/matrix_transform.hpp>

namespace zelvo::shells {

glm::mat4 haze_model() { return glm::scale(glm::mat4(1.0f), glm::vec3(kHazeRadius)); }

ShieldTint shield_tint(float danger) {
  // NaN fails both comparisons and ends up calm rather than poisoning the colour.
  const float d = danger > 0.0f ? std::min(danger, 1.0f) : 0.0f;
  ShieldTint tint;
  tint.color = kShieldCalmColor * (1.0f - d) + kShieldDangerColor * d;
  tint.danger = d;
  return tint;
}

std::int32_t clamp_cell_count(std::int32_t count) { return std::clamp(count, 0, kShellCellCap); }

}  // namespace zelvo::shells
