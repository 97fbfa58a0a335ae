#pragma once

#include <cstdint>

namespace zelvo {

enum class DangerState : std::uint8_t { Quiet = 0, Alert = 1, Danger = 2 };

struct DangerInputs {
  std::int32_t approaching = 0;
  std::int32_t enemies = 0;
  std::int32_t pending_batches = 0;
  float pressure = 0.0f;
  bool suppressed = false;
};

}  // namespace zelvo
