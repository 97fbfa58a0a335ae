#pragma once
// Shield cell history: which cells of the planet's faceted shield the ship
// passed over in the last 2.5 s, packed for the renderer every frame.

#include <cstddef>
#include <cstdint>
#include <vector>

#include <glm/mat4x4.hpp>
#include <glm/vec4.hpp>

namespace zelvo {

inline constexpr int kShieldCellCount = 1280;
inline constexpr int kActiveCellCap = 24;
inline constexpr float kShieldCellMemory = 2.5f;

// Read byte for byte by the shield, haze and planet draws: 4-byte elements,
// no gaps. Entries at `count` and beyond are zero.
struct ActiveCellsPacket {
  std::int32_t count = 0;
  std::int32_t ids[kActiveCellCap] = {};
  glm::vec4 cells[kActiveCellCap] = {};        // (direction in the planet frame, visit time)
  glm::vec4 cells_world[kActiveCellCap] = {};  // (direction in render space, visit time)
};
static_assert(sizeof(glm::vec4) == 16 && alignof(glm::vec4) == 4, "packet elements must be 4-byte values");
static_assert(offsetof(ActiveCellsPacket, count) == 0);
static_assert(offsetof(ActiveCellsPacket, ids) == 4);
static_assert(offsetof(ActiveCellsPacket, cells) == 100);
static_assert(offsetof(ActiveCellsPacket, cells_world) == 484);
static_assert(sizeof(ActiveCellsPacket) == 868);

struct ShieldCellHistory {
  struct Entry {
    std::int32_t cell = 0;
    float time = 0.0f;
  };

  // Unit direction of each cell in the planet frame, one component per array.
  // Cell k is triangle k of the three-times subdivided icosphere, so a cell id
  // is also the index of its triangle in the shield mesh.
  std::vector<float> cell_x;
  std::vector<float> cell_y;
  std::vector<float> cell_z;
  std::vector<float> last_visit;  // app time of the last visit; -1e9 when never
  std::vector<Entry> recent;      // scratch list rebuilt by every update

  ShieldCellHistory();

  // Marks the cell under the ship and returns the cells visited within the
  // last 2.5 s, most recent first. `orientation` is the treadmill matrix.
  ActiveCellsPacket update(float now, const glm::mat4& orientation);
};

}  // namespace zelvo
