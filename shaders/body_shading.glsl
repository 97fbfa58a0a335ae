// Shading helpers shared by the asteroid, ship, enemy and pickup programs.
// Needs common/frame.glsl, common/lights.glsl and common/shadow.glsl before it.

// The sun's strength: the frame stores it beside the sun direction. Zero
// while the lighting mode draws the scene unlit.
vec3 body_sun_color() {
  if (!lighting_uses_sun()) return vec3(0.0);
  return vec3(1.0, 0.95, 0.88) * (frame.sun_w > 0.0 ? frame.sun_w : 2.5);
}

// The scene's point lights on a surface of colour `albedo`.
vec3 body_point_lights(vec3 world_pos, vec3 n, vec3 v, vec3 albedo, float shininess, float spec_strength) {
  if (!lighting_uses_point_lights()) return vec3(0.0);
  LightSum s = clustered_point_lights(gl_FragCoord.xy, world_pos, n, v, shininess);
  return albedo * s.diffuse + s.specular * spec_strength;
}

// The last step of every body: the light-cluster debug view, and nothing
// that is not a finite, non-negative colour.
vec4 body_output(vec3 color, vec3 world_pos) {
  color = apply_cluster_debug(max(color, vec3(0.0)), gl_FragCoord.xy, world_pos);
  if (any(isnan(color)) || any(isinf(color))) color = vec3(0.0);
  return vec4(color, 1.0);
}

// Light that is not the sun: a dim blue from space and the lit planet below.
// Unlit, it is the flat white light of 1 that shows each surface's albedo.
vec3 body_ambient(vec3 world_pos, vec3 n) {
  if (lighting_unlit()) return vec3(1.0);
  vec3 up = world_pos / max(length(world_pos), 1e-4);
  float facing_planet = clamp(-dot(n, up) * 0.5 + 0.5, 0.0, 1.0);
  float day = clamp(dot(up, frame.sun_dir) * 0.5 + 0.5, 0.0, 1.0);
  // Enough that a body's night side still shows its shape against the sky.
  vec3 space = vec3(0.08, 0.09, 0.12);
  vec3 planet = vec3(0.12, 0.18, 0.26) * day;
  return mix(space, planet, facing_planet);
}

// Light arriving along direction `r` at a body: the planet's disc below
// (brighter on its day side), its atmosphere as a thin bright ring at the
// horizon, and dim space above. What a metal mirrors when the sun is not on it.
// None unlit: that view shows albedo and glow alone.
vec3 body_environment(vec3 world_pos, vec3 r) {
  if (lighting_unlit()) return vec3(0.0);
  float dist = max(length(world_pos), 1e-4);
  vec3 up = world_pos / dist;
  float day = clamp(dot(up, frame.sun_dir) * 0.5 + 0.5, 0.0, 1.0);
  // The planet (radius 1.6) fills the directions within this cosine of "down".
  float horizon = sqrt(max(1.0 - (1.6 * 1.6) / (dist * dist), 0.0));
  float down = -dot(r, up);
  vec3 space = vec3(0.09, 0.1, 0.14);
  vec3 planet = vec3(0.14, 0.2, 0.3) * (0.35 + 1.3 * day);
  float ring_off = (down - horizon) / 0.05;
  vec3 ring = vec3(0.35, 0.55, 0.9) * (0.4 + day) * exp(-ring_off * ring_off);
  return mix(space, planet, smoothstep(horizon - 0.01, horizon + 0.01, down)) + ring;
}

// A finite unit vector, or `fallback` when `v` has no usable length.
vec3 body_safe_normalize(vec3 v, vec3 fallback) {
  float l = length(v);
  return l > 1e-6 ? v / l : fallback;
}

float body_hash(vec3 p) {
  p = fract(p * vec3(0.1031, 0.1030, 0.0973));
  p += dot(p, p.yxz + 33.33);
  return fract((p.x + p.y) * p.z);
}

float body_noise(vec3 p) {
  vec3 i = floor(p);
  vec3 f = fract(p);
  f = f * f * (3.0 - 2.0 * f);
  float a = mix(mix(body_hash(i), body_hash(i + vec3(1, 0, 0)), f.x),
                mix(body_hash(i + vec3(0, 1, 0)), body_hash(i + vec3(1, 1, 0)), f.x), f.y);
  float b = mix(mix(body_hash(i + vec3(0, 0, 1)), body_hash(i + vec3(1, 0, 1)), f.x),
                mix(body_hash(i + vec3(0, 1, 1)), body_hash(i + vec3(1, 1, 1)), f.x), f.y);
  return mix(a, b, f.z);
}
