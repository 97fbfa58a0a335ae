#version 450 core
// The vegetation layer, a hair above the ground, drawn with the planet's own
// vertex stage. Where the vegetation map says something grows, it lays a
// darker, greener canopy over the ground colour, with the map's fine
// structure as clumps, lit like the ground (sun with its shadow, point
// lights). It thickens a little at grazing angles, as a canopy seen from the
// side does. Alpha-blended; the far half is dropped while the camera is
// outside (with the planet drawn it is hidden anyway).
// #include "common/frame.glsl"
// #include "common/lights.glsl"
// #include "common/shadow.glsl"
// #include "common/planet_varyings.glsl"

uniform samplerCube uAlbedo;
uniform samplerCube uVegetation;

out vec4 oColor;

void main() {
  const vec3 world_pos = planet_io.world_pos;
  const vec3 to_eye = frame.eye - world_pos;
  if (dot(frame.eye, frame.eye) > dot(world_pos, world_pos) && dot(world_pos, to_eye) < 0.0) discard;

  const vec3 dir = normalize(planet_io.planet_dir);
  const float veg = texture(uVegetation, dir).r;
  if (veg < 0.03) discard;

  // Fine structure: the map against a blurred copy of itself.
  const float coarse = textureLod(uVegetation, dir, 3.0).r;
  const float clumps = clamp(0.5 + (veg - coarse) * 4.0, 0.0, 1.0);
  const vec3 ground = texture(uAlbedo, dir).rgb;
  const vec3 canopy = ground * vec3(0.62, 0.9, 0.55) * (0.75 + 0.5 * clumps);

  const vec3 n = normalize(planet_io.world_normal);
  const vec3 v = normalize(to_eye);
  const LightSum sun = sun_light(n, v, 0.0);
  const LightSum points = clustered_point_lights(gl_FragCoord.xy, world_pos, n, v, 0.0);
  const float shadow = sun_shadow(world_pos, n);
  const vec3 ambient = lighting_unlit() ? vec3(1.0) : vec3(0.015, 0.018, 0.025);
  vec3 c = canopy * (sun.diffuse * shadow + points.diffuse + ambient);
  c = apply_cluster_debug(c, gl_FragCoord.xy, world_pos);

  const float facing = clamp(abs(dot(n, v)), 0.0, 1.0);
  const float alpha = clamp(veg * (0.28 + 0.32 * clumps) * (1.0 + 0.6 * (1.0 - facing)), 0.0, 0.85);
  if (any(isnan(c)) || isnan(alpha)) discard;
  oColor = vec4(max(c, vec3(0.0)), alpha);
}
