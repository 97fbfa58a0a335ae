#pragma once
// The planet: terrain, climate, water, city lights and clouds on the cube
// sphere, as linear float images per cube face.

#include <cstdint>
#include <vector>

#include "tools/texgen/image.h"
#include "tools/texgen/noise.h"

namespace zelvo::bake {

// Unit direction through face coordinates s, t in [-1, 1] of cube face
// `face` (GL order +X, -X, +Y, -Y, +Z, -Z; s grows to the right, t downward
// in the image).
noise::V3 cube_dir(int face, float s, float t);

struct Storm {
  noise::V3 centre;
  float radius;    // angular radius, radians
  float twist;     // spiral turn at the centre, radians (sign = hemisphere)
  float eye;       // radius of the clear eye, as a share of `radius`
  int arms;        // number of spiral rain bands
};

// Values shared by every face, computed once per bake.
struct PlanetParams {
  float sea_level = 0.0f;  // continent value at the coast
  std::vector<Storm> storms;
};

PlanetParams make_planet_params();

struct PlanetFace {
  // Half of the detail size: albedo (rgb), spec mask (r), water material
  // (rgba), night lights (rgb colour, a intensity).
  ImageF albedo, spec_mask, water, night;
  // Detail size: normal (rg, stored 0.5 + 0.5 n), vegetation (r).
  ImageF normal, vegetation;
};

// `detail_size` is the normal map's face width (1024 for the game).
PlanetFace generate_planet_face(const PlanetParams& params, int face, int detail_size);
ImageF generate_cloud_face(const PlanetParams& params, int face, int size);

}  // namespace zelvo::bake
