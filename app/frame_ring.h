#pragma once
// The last five frames, kept on the GPU and written to PNG files on request.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "render/gl_objects.h"

namespace zelvo {

struct FrameRing {
  static constexpr std::size_t kSlots = 5;

  std::vector<GlTexture> textures;
  std::int32_t width = 0;
  std::int32_t height = 0;
  std::size_t next = 0;   // slot the next copy writes
  std::size_t count = 0;  // slots holding a frame

  // Copies the window's back buffer (the given size in pixels) into the next
  // slot; a new pixel size throws the held frames away first. Does nothing
  // for an empty window.
  void copy_back_buffer(std::int32_t pixel_width, std::int32_t pixel_height);

  // Writes the held frames, oldest first, as dir/prefix_<i>.png.
  void save_all_to(const std::filesystem::path& dir, const std::string& prefix) const;
};

// "capture_" and the calendar time in whole seconds.
std::string capture_prefix();

}  // namespace zelvo
