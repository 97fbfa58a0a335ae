/*
 * Readies scene lights for upload and maps a fragment to its cluster, clamping float cells before
 * they become integers so that an index stays inside the grid.
 */
#include "render/light_records.h"

#include <algorithm>
#include <cmath>

namespace zelvo {

SceneLight clamp_scene_light(const SceneLight& light) {
  SceneLight out = light;
  if (!(out.radius >= kMinLightRadius)) out.radius = kMinLightRadius;
  if (!(out.intensity > 0.0f)) out.intensity = 0.0f;
  return out;
}

glm::vec4 light_view_sphere(const glm::mat4& view, const SceneLight& light) {
  const glm::vec4 c = view * glm::vec4(light.position, 1.0f);
  return glm::vec4(c.x, c.y, c.z, light.radius);
}

namespace {

int clamp_cell(float cell, int count) {
  if (!(cell >= 0.0f)) return 0;  // negative or NaN
  // Tested as a float, because casting an infinite or huge value to int is undefined.
  if (cell >= static_cast<float>(count - 1)) return count - 1;
  return static_cast<int>(cell);
}

}  // namespace

int cluster_slice(float view_depth) {
  const float s = std::floor(std::log(view_depth) * kSliceScale + kSliceBias);
  return clamp_cell(s, kClusterSlices);
}

int cluster_index(glm::vec2 frag, glm::vec2 render_size, float view_depth) {
  const glm::vec2 size = glm::max(render_size, glm::vec2(1.0f));
  const int tx = clamp_cell(std::floor(frag.x / size.x * static_cast<float>(kClusterTilesX)),
                            kClusterTilesX);
  const int ty = clamp_cell(std::floor(frag.y / size.y * static_cast<float>(kClusterTilesY)),
                            kClusterTilesY);
  const int slice = cluster_slice(view_depth);
  // The tile column varies fastest, then the row, then the slice: tile (3, 2) in slice 1 is 3 + 40
  // * (2 + 23 * 1) = 1003.
  return tx + kClusterTilesX * (ty + kClusterTilesY * slice);
}

}  // namespace zelvo
