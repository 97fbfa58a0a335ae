#pragma once
// PNG contact sheets of the generated images, for judging the look.

#include <array>
#include <filesystem>
#include <vector>

#include "tools/texgen/image.h"

namespace zelvo::bake {

struct ContactSheetInputs {
  // Level 0 of every face of each planet cubemap, in the order of
  // kPlanetCubemaps; empty when not kept.
  std::array<std::array<ImageF, 6>, 7> planet;
  ImageF sky_bg, sky_overlay, stars_big, stars_small;
  std::array<ImageF, 3> rocks;
};

// Writes planet_<map>.png (cube crosses), planet_globe.png (a lit render of
// the planet), sky.png and rocks.png into `dir`, creating it when needed.
void write_contact_sheets(const std::filesystem::path& dir, const ContactSheetInputs& in);

}  // namespace zelvo::bake
