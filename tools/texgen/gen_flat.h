#pragma once
// Flat images: the sky layers (two whole-sky panoramas and two star tiles)
// and the seamlessly tiling asteroid rock surfaces, plus their PNG/JPEG
// encoding.

#include <cstdint>
#include <vector>

#include "tools/texgen/image.h"

namespace zelvo::bake {

// The galaxy's band with its core and dust lanes over dark space: linear rgb,
// an equirectangular panorama (2:1; the band along the equator, the core at
// the centre, row 0 looking up). Closes on itself at the left/right edge.
ImageF generate_sky_bg(int width, int height);
// Glowing gas clouds along the band: linear rgb, a = coverage (straight
// alpha), the same panorama layout.
ImageF generate_sky_overlay(int width, int height);
// Star tile, repeating both ways: rgb = additive linear star light (a few
// bright stars with glints when `big`, many faint ones otherwise; coloured by
// temperature), a = the light's largest channel.
ImageF generate_stars(int width, int height, bool big);
// Rock surface `which` (0, 1 or 2): linear rgb.
ImageF generate_rock(int which, int size);

// sRGB-encoded 8-bit files (alpha stays linear). `dither` adds a fixed,
// deterministic sub-step noise before rounding, which hides banding in dark
// gradients.
std::vector<std::uint8_t> encode_png(const ImageF& img, bool dither);
std::vector<std::uint8_t> encode_jpg(const ImageF& img, int quality);

}  // namespace zelvo::bake
