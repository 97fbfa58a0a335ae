// Planet cubemap channels: read by the baker (C++, which includes this file)
// and by the planet, moss shell and cloud shaders (through the include
// directive). Only preprocessor lines outside the GLSL block, so both
// languages accept it.
//
// All seven cubemaps are sampled with the planet-frame direction of the
// surface point (object space of the unit planet sphere, before the axial
// tilt and the world turn). +Y is the rotation axis: the ice caps sit at
// y = +1 and y = -1. Faces follow the usual cube-map orientation.
//
// earth.albedo        (sRGB BC1)  rgb: surface colour. Land: biome colour
//                                 (desert, grass, forest, tundra, rock, snow).
//                                 Water: the colour seen through the water
//                                 (turquoise shelves to dark blue deeps), sea
//                                 ice white. Usable directly as the diffuse
//                                 colour everywhere.
// earth.clouds        (BC4)       r: cloud opacity, 0 clear sky .. 1 thick.
// earth.spec_mask     (BC4)       r: open-water fraction, 1 ocean, 0 land and
//                                 sea ice; fractional along coasts. Drives
//                                 the sun glint and the water shading.
// earth.water_material(BC7)       x: depth, 0 at the shore .. 1 deep ocean
//                                 y: turbidity (sediment near coasts)
//                                 z: surface roughness (wind), 0 calm .. 1
//                                 w: sea-ice cover
//                                 All 0 on land.
// earth.normal        (BC5)       rg: surface normal in the local east/north
//                                 frame (planet_local_frame below), each
//                                 component stored as 0.5 + 0.5 * n; the up
//                                 component is sqrt(1 - x^2 - y^2). Flat water
//                                 is (0.5, 0.5).
// earth.vegetation    (BC4)       r: vegetation density, 0 bare .. 1 dense
//                                 forest; 0 on water, ice and high rock.
// earth.night_albedo  (sRGB BC7)  rgb: city light colour; a: light intensity
//                                 (0 dark .. 1 city core). Emission is
//                                 rgb * a, shown on the night side only.

#define PLANET_WATER_DEPTH 0
#define PLANET_WATER_TURBIDITY 1
#define PLANET_WATER_ROUGHNESS 2
#define PLANET_WATER_SEA_ICE 3

// Below this |cross(+Y, n)| the east axis falls back to +X (the poles).
#define PLANET_POLE_EPSILON 1e-4

#ifndef __cplusplus
// East and north unit axes at the planet-frame unit direction n.
void planet_local_frame(vec3 n, out vec3 east, out vec3 north) {
  vec3 e = vec3(n.z, 0.0, -n.x);  // cross(vec3(0, 1, 0), n)
  float len = length(e);
  east = len > PLANET_POLE_EPSILON ? e / len : vec3(1.0, 0.0, 0.0);
  north = cross(n, east);
}

// Planet-frame surface normal from an earth.normal sample.
vec3 planet_decode_normal(vec2 rg, vec3 n) {
  vec3 east, north;
  planet_local_frame(n, east, north);
  vec2 t = rg * 2.0 - 1.0;
  float up = sqrt(max(0.0, 1.0 - dot(t, t)));
  return normalize(east * t.x + north * t.y + n * up);
}
#endif
