/*
 * Remembers when each shield cell was last under the ship and packs the recent ones for drawing.
 * The constructor takes the cell directions from the icosphere; each update finds the nearest cell
 * and the remembered ones in a single scan, stamps the current cell, then sorts, caps and copies
 * the list. Visit times are compared with `now`, so callers have to keep passing the same clock.
 */
#include "sim/shield_cells.h"

#include <algorithm>

#include <glm/geometric.hpp>
#include <glm/mat3x3.hpp>
#include <glm/matrix.hpp>

#include "render/mesh_data.h"

namespace zelvo {

namespace {

// The shield is tilted by +23.5 degrees about Z: columns of the rotation.
const glm::mat3 kShieldTilt{glm::vec3(0.9170601f, 0.3987491f, 0.0f), glm::vec3(-0.3987491f, 0.9170601f, 0.0f),
                            glm::vec3(0.0f, 0.0f, 1.0f)};

// Far below any cutoff that ordinary app times produce, so an unvisited cell is not listed as
// recent.
constexpr float kNeverVisited = -1e9f;

}  // namespace

ShieldCellHistory::ShieldCellHistory() {
  const SphereMeshData mesh = make_icosphere(1.0f, 3);
  const std::size_t cells = mesh.vertices.size() / 3;
  cell_x.reserve(cells);
  cell_y.reserve(cells);
  cell_z.reserve(cells);
  // Each triangle's vertices carry its shading normal, the normalised sum of
  // its three unit corners: exactly the cell direction.
  for (std::size_t k = 0; k < cells; ++k) {
    const glm::vec3 n = mesh.vertices[3 * k].normal;
    cell_x.push_back(n.x);
    cell_y.push_back(n.y);
    cell_z.push_back(n.z);
  }
  last_visit.assign(cells, kNeverVisited);
}

ActiveCellsPacket ShieldCellHistory::update(float now, const glm::mat4& orientation) {
  const glm::mat3 w = glm::mat3(orientation) * kShieldTilt;
  // The transpose of a rotation is its inverse, so this carries render-space up, where the ship
  // sits, back into the planet frame of the cell directions.
  const glm::vec3 probe = glm::normalize(glm::transpose(w) * glm::vec3(0.0f, 1.0f, 0.0f));

  recent.clear();
  const float cutoff = now - kShieldCellMemory;
  float best = -1.0f;
  std::int32_t current = 0;
  const std::size_t cells = last_visit.size();
  for (std::size_t i = 0; i < cells; ++i) {
    const float d = glm::dot(glm::vec3(cell_x[i], cell_y[i], cell_z[i]), probe);
    // The strict comparison gives a tie to the lowest cell index.
    if (d > best) {
      best = d;
      current = static_cast<std::int32_t>(i);
    }
    // With now at 10 the cutoff is 7.5: a visit at 7.6 stays and one at exactly 7.5 drops out.
    if (last_visit[i] > cutoff) {
      recent.push_back(Entry{static_cast<std::int32_t>(i), last_visit[i]});
    }
  }
  if (cells == 0) {
    return ActiveCellsPacket{};
  }
  last_visit[static_cast<std::size_t>(current)] = now;

  // The scan saw the old visit times, so the current cell may already be listed; updating that
  // entry avoids sending the cell twice.
  const auto it = std::find_if(recent.begin(), recent.end(), [&](const Entry& e) { return e.cell == current; });
  if (it != recent.end()) {
    it->time = now;
  } else {
    recent.push_back(Entry{current, now});
  }

  // Most recent first; equal times in cell order so the packet never flickers
  // between equally recent cells.
  std::sort(recent.begin(), recent.end(), [](const Entry& a, const Entry& b) {
    if (a.time != b.time) {
      return a.time > b.time;
    }
    return a.cell < b.cell;
  });
  // Cutting after the sort discards the oldest visits and keeps the copy below within the packet's
  // fixed arrays.
  if (recent.size() > static_cast<std::size_t>(kActiveCellCap)) {
    recent.resize(static_cast<std::size_t>(kActiveCellCap));
  }

  ActiveCellsPacket packet{};
  packet.count = static_cast<std::int32_t>(recent.size());
  for (std::size_t k = 0; k < recent.size(); ++k) {
    const auto cell = static_cast<std::size_t>(recent[k].cell);
    const glm::vec3 c(cell_x[cell], cell_y[cell], cell_z[cell]);
    const glm::vec3 world = w * c;
    packet.ids[k] = recent[k].cell;
    packet.cells[k] = glm::vec4(c, recent[k].time);
    packet.cells_world[k] = glm::vec4(world, recent[k].time);
  }
  return packet;
}

}  // namespace zelvo
