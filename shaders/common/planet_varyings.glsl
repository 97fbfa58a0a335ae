// What planet.vert hands to planet.frag and moss_shell.frag. The vertex stage
// writes `#define PLANET_VARYINGS_OUT` before including this file; fragment
// stages include it as it is. Read and write the fields as planet_io.<field>.
#ifdef PLANET_VARYINGS_OUT
#define PLANET_VARYINGS_QUALIFIER out
#else
#define PLANET_VARYINGS_QUALIFIER in
#endif

PLANET_VARYINGS_QUALIFIER PlanetVaryings {
  vec3 world_pos;     // render space
  vec3 world_normal;  // render space, unit before interpolation
  vec3 planet_dir;    // planet frame (before tilt and turn): the cube-map direction
} planet_io;

#undef PLANET_VARYINGS_QUALIFIER
