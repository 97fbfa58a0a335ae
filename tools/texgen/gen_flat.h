#pragma once
// Flat, seamlessly tiling images: the sky layers and the asteroid rock
// surfaces, plus their PNG/JPEG encoding.

#include <cstdint>
#include <vector>

#include "tools/texgen/image.h"

namespace zelvo::bake {

// Deep nebula background: linear rgb.
ImageF generate_sky_bg(int width, int height);
// Coloured nebula veil: linear rgb, a = coverage (straight alpha).
ImageF generate_sky_overlay(int width, int height);
// Star layer: linear rgb star colour, a = star intensity (straight alpha).
ImageF generate_stars(int width, int height, bool big);
// Rock surface `which` (0, 1 or 2): linear rgb.
ImageF generate_rock(int which, int size);

// sRGB-encoded 8-bit files (alpha stays linear). `dither` adds a fixed,
// deterministic sub-step noise before rounding, which hides banding in dark
// gradients.
std::vector<std::uint8_t> encode_png(const ImageF& img, bool dither);
std::vector<std::uint8_t> encode_jpg(const ImageF& img, int quality);

}  // namespace zelvo::bake
