#pragma once
// Game images made from code at bake time: the planet's seven cubemaps (one
// block-compressed blob per face and mip level), the four sky images and the
// three asteroid rock textures. Same bytes on every bake.

#include <array>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "tools/bake_output.h"
#include "tools/texgen/bc_encode.h"

namespace zelvo::bake {

struct PlanetCubemapSpec {
  const char* name;
  int size;             // level-0 face width in texels
  BlockFormat format;
  unsigned srgb_mask;   // channels stored with the sRGB transfer function
};

// In the order the renderer loads them.
inline constexpr std::array<PlanetCubemapSpec, 7> kPlanetCubemaps = {{
    {"earth.albedo", 512, BlockFormat::kBc1, 0x7u},
    {"earth.clouds", 512, BlockFormat::kBc4, 0x0u},
    {"earth.spec_mask", 512, BlockFormat::kBc4, 0x0u},
    {"earth.water_material", 512, BlockFormat::kBc7, 0x0u},
    {"earth.normal", 1024, BlockFormat::kBc5, 0x0u},
    {"earth.vegetation", 1024, BlockFormat::kBc4, 0x0u},
    {"earth.night_albedo", 512, BlockFormat::kBc7, 0x7u},
}};

struct GameImageOptions {
  int threads = 0;  // 0 or less: one per hardware thread
  // Divides every image size by 2^shrink (quick bakes for tests); 0 for the game.
  int shrink = 0;
  // When set, PNG contact sheets of every image are written here.
  std::filesystem::path contact_sheet_dir;
};

// "<cubemap>.face<F>.mip<M>"
std::string face_entry_name(const char* cubemap, int face, int mip);

// Adds every pak entry and loose file of the game images to `out`, in a fixed
// order. Throws std::runtime_error on failure.
void bake_game_images(BakeOutput& out, const GameImageOptions& options);
void bake_game_images(BakeOutput& out, int threads);

namespace detail {
// Runs every job once on `threads` workers; the first failure is rethrown
// after all workers stop. Jobs write only their own result slots, so the
// output does not depend on the schedule.
void run_jobs(std::vector<std::function<void()>>& jobs, int threads);
}  // namespace detail

}  // namespace zelvo::bake
