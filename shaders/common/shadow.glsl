// The sun's shadow. Include after common/frame.glsl. Declares the sampler
// uShadowMap on unit 24 (a depth-comparison texture); do not declare it again.
// A program that includes this must use sun_shadow() on a path that reaches
// its output, or the compiler drops uShadowMap.

layout(binding = 24) uniform sampler2DShadow uShadowMap;

// 1 lit .. 0 in shadow, for a render-space point and its unit normal.
// Outside the light's box counts as lit; shadow quality 0 ignores the map
// (which may then hold a stale image): always lit.
float sun_shadow(vec3 world_pos, vec3 normal) {
  if (frame.shadow_quality < 0.5) return 1.0;
  float ndl = clamp(dot(normal, frame.sun_dir), 0.0, 1.0);
  // Push the lookup off the surface a little along the normal, more at grazing
  // angles, then bias the depth by the slope.
  vec3 p = world_pos + normal * (frame.shadow_texel * 12.0 * (1.0 - ndl));
  vec4 clip = frame.light_view_proj * vec4(p, 1.0);
  vec3 ndc = clip.xyz / clip.w;
  vec3 uvz = ndc * 0.5 + 0.5;
  if (any(lessThan(uvz, vec3(0.0))) || any(greaterThan(uvz, vec3(1.0)))) return 1.0;
  float slope = sqrt(max(1.0 - ndl * ndl, 0.0)) / max(ndl, 0.2);
  float depth = uvz.z - (frame.shadow_params.x + frame.shadow_params.y * slope);
  if (frame.shadow_quality < 1.5) return texture(uShadowMap, vec3(uvz.xy, depth));
  float sum = 0.0;
  for (int y = -1; y <= 1; ++y) {
    for (int x = -1; x <= 1; ++x) {
      vec2 offset = vec2(float(x), float(y)) * frame.shadow_texel * 1.5;
      sum += texture(uShadowMap, vec3(uvz.xy + offset, depth));
    }
  }
  return sum / 9.0;
}
