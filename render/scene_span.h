#pragma once
// Passes take std::span<const T>; the scene hands over SceneView<T>. This is
// the one place that converts, so a view that claims records without data
// becomes an empty span instead of a pointer walk off null.

#include <cstddef>
#include <span>

#include "sim/render_scene.h"

namespace zelvo {

template <class T>
std::span<const T> scene_span(const SceneView<T>& view) {
  if (view.data == nullptr || view.count == 0) return {};
  return {view.data, static_cast<std::size_t>(view.count)};
}

}  // namespace zelvo
