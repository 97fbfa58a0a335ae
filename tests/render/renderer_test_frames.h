#pragma once
// Seeded game scenes and window read-backs for the whole-frame tests and the
// picture gallery. Header-only; needs a current GL context.

#include <array>
#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <stb_image_write.h>

#include "render/gl.h"
#include "sim/game_simulation.h"
#include "sim/render_scene.h"

namespace zelvo::test {

// The window's pixels, rows bottom first as GL reads them.
struct Rgba8Image {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> pixels;

  std::array<int, 3> at(int x, int y_from_top) const {
    const int y = height - 1 - y_from_top;
    const std::size_t i = (static_cast<std::size_t>(y) * width + x) * 4;
    return {pixels[i], pixels[i + 1], pixels[i + 2]};
  }
};

inline Rgba8Image read_window(int width, int height) {
  Rgba8Image image;
  image.width = width;
  image.height = height;
  image.pixels.resize(static_cast<std::size_t>(width) * height * 4);
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, image.pixels.data());
  return image;
}

// Writes the image as a PNG, top row first. False when it cannot be written.
inline bool write_png(const std::string& path, const Rgba8Image& image) {
  std::vector<std::uint8_t> flipped(image.pixels.size());
  const std::size_t row = static_cast<std::size_t>(image.width) * 4;
  for (int y = 0; y < image.height; ++y) {
    std::copy_n(image.pixels.begin() + static_cast<std::ptrdiff_t>(row * (image.height - 1 - y)),
                row, flipped.begin() + static_cast<std::ptrdiff_t>(row * y));
  }
  return stbi_write_png(path.c_str(), image.width, image.height, 4, flipped.data(),
                        static_cast<int>(row)) != 0;
}

// Pure black pixels whose four neighbours are all clearly lit: what a NaN
// in the HDR target leaves behind. Counted inside the rectangle given from
// the top left.
inline int count_nan_specks(const Rgba8Image& image, int x0, int y0, int w, int h) {
  const auto lum = [&](int x, int y) {
    const auto p = image.at(x, y);
    return p[0] + p[1] + p[2];
  };
  int specks = 0;
  for (int y = y0 + 1; y < y0 + h - 1; ++y) {
    for (int x = x0 + 1; x < x0 + w - 1; ++x) {
      if (lum(x, y) != 0) continue;
      if (lum(x - 1, y) > 60 && lum(x + 1, y) > 60 && lum(x, y - 1) > 60 && lum(x, y + 1) > 60) {
        ++specks;
      }
    }
  }
  return specks;
}

// Pixels of the ship's dark outline colour (0.05, 0.06, 0.1) laid over black.
inline int count_outline_pixels(const Rgba8Image& image) {
  int n = 0;
  for (int y = 0; y < image.height; ++y) {
    for (int x = 0; x < image.width; ++x) {
      const auto p = image.at(x, y);
      if (p[2] > p[0] && p[2] >= 12 && p[2] <= 40 && p[0] <= 20 && p[1] <= 24) ++n;
    }
  }
  return n;
}

// A run of the game with a fixed seed and a scripted pilot who weaves and
// fires; enemies are placed at the start so that there is combat to see.
class SeededRun {
 public:
  explicit SeededRun(unsigned seed) : sim_(std::make_unique<GameSimulation>()) {
    sim_->rng.seed(seed);
    sim_->reset();
    sim_->lives = 100;
  }

  GameSimulation& sim() { return *sim_; }
  float time() const { return time_; }

  // Title-screen frames: the world turns, nobody plays.
  void advance_title(int frames) {
    for (int k = 0; k < frames; ++k) {
      TickInputs in;
      in.dt = 1.0f / 60.0f;
      in.time = time_;
      sim_->tick(in);
      time_ += in.dt;
    }
  }

  void spawn_enemies() {
    sim_->spawn_enemy(EnemyArchetype{}, AsteroidMaterial{});
    for (int i = 1; i < 4; ++i) {
      sim_->spawn_enemy(static_cast<EnemyArchetype>(i), static_cast<AsteroidMaterial>(i % 3));
    }
  }

  // Playing frames; `bomb_at` drops a bomb in that frame (-1: never).
  void advance_playing(int frames, int bomb_at = -1) {
    for (int k = 0; k < frames; ++k, ++frame_) {
      TickInputs in;
      in.dt = 1.0f / 60.0f;
      in.time = time_;
      in.playing = true;
      const float f = static_cast<float>(frame_);
      in.input.move_x = 0.6f * std::sin(f * 0.03f);
      in.input.move_y = 0.5f;
      in.input.has_aim_heading = true;
      in.input.aim_heading = f * 0.05f;
      in.fire = true;
      in.bomb = k == bomb_at;
      in.aim_point = glm::vec3(-std::sin(in.input.aim_heading) * 0.8f, 2.48f,
                               -std::cos(in.input.aim_heading) * 0.8f);
      sim_->aim_point = in.aim_point;
      sim_->tick(in);
      time_ += in.dt;
    }
  }

  RenderScene scene(bool overlays) const { return sim_->build_render_scene(time_, overlays); }

 private:
  std::unique_ptr<GameSimulation> sim_;
  float time_ = 0.0f;
  int frame_ = 0;
};

}  // namespace zelvo::test
