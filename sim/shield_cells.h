#pragma once

#include <cstdint>
#include <vector>

#include <glm/mat4x4.hpp>
#include <glm/vec4.hpp>

namespace zelvo {

// Recently visited shield cells handed to the renderer, most recent first.
// Uploaded as is: every element is a 4-byte value with no gaps.
struct ActiveCellsPacket {
  std::int32_t count = 0;
  std::int32_t ids[24] = {};
  glm::vec4 cells[24] = {};
  glm::vec4 cells_world[24] = {};
};

struct ShieldCellHistory {
  struct Entry {
    std::int32_t cell = 0;
    float time = 0.0f;
  };

  std::vector<float> cell_x;
  std::vector<float> cell_y;
  std::vector<float> cell_z;
  std::vector<float> last_visit;
  std::vector<Entry> recent;

  ShieldCellHistory();
  ActiveCellsPacket update(float now, const glm::mat4& orientation);
};

}  // namespace zelvo
