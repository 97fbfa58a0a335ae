#version 450 core
// The ship must read at a glance over the planet and over explosions: a dark
// hull outlined by its own glowing edges, an engine that flares on boost and
// a pulse while it cannot be hurt.
// #include "common/frame.glsl"
// #include "common/lights.glsl"
// #include "common/shadow.glsl"
// #include "body_shading.glsl"

uniform mat4 uModel;
uniform vec3 uBaseColor;
uniform vec3 uAccentColor;
uniform float uInvulnSeconds;
uniform float uBoostIntensity;
uniform float uDeathSeconds;

in vec3 vWorldPos;
in vec3 vNormal;
in vec3 vHullPos;
in float vShard;

layout(location = 0) out vec4 oColor;

// Distance from a point to the segment a-b.
float segment_distance(vec2 p, vec2 a, vec2 b) {
  vec2 ab = b - a;
  float t = clamp(dot(p - a, ab) / max(dot(ab, ab), 1e-6), 0.0, 1.0);
  return length(p - a - ab * t);
}

// How far a hull point lies inside the arrowhead's outline seen from above
// (nose, wing tip, tail notch; the hull is mirrored in x), in hull units.
float edge_distance(vec3 hull) {
  vec2 p = vec2(abs(hull.x), hull.z);
  float leading = segment_distance(p, vec2(0.0, -1.4), vec2(1.1, 0.7));
  float trailing = segment_distance(p, vec2(1.1, 0.7), vec2(0.0, 0.4));
  return min(leading, trailing);
}

void main() {
  // Drawn without culling: light both sides alike by facing the viewer.
  vec3 v = body_safe_normalize(frame.eye - vWorldPos, vec3(0.0, 1.0, 0.0));
  vec3 n = body_safe_normalize(vNormal, v);
  if (dot(n, v) < 0.0) n = -n;
  vec3 l = frame.sun_dir;
  // The hull is nearly flat; its halves are lit as if bevelled so the ridge shows.
  vec3 right = body_safe_normalize(mat3(uModel)[0], vec3(1.0, 0.0, 0.0));
  vec3 bevel = body_safe_normalize(n + right * (vHullPos.x < 0.0 ? -0.6 : 0.6), n);
  float ndl = max(dot(bevel, l), 0.0);
  float ndv = clamp(dot(n, v), 0.0, 1.0);
  vec3 h = body_safe_normalize(l + v, n);
  float shadow = sun_shadow(vWorldPos, n);
  vec3 sun = body_sun_color() * shadow;

  // The hull stays dark in full sun: a lit grey hull has the brightness of
  // the cloud deck right under it and vanishes there. Dark, it reads as a
  // silhouette over the day side; its glowing edges carry it over space and
  // the night side.
  vec3 base = uBaseColor;
  vec3 color = base * (sun * ndl * 0.05 + body_ambient(vWorldPos, n) * 0.3 + 0.01);
  color += vec3(0.9, 0.95, 1.0) * pow(max(dot(n, h), 0.0), 96.0) * sun * 0.15;
  color += body_point_lights(vWorldPos, n, v, base, 48.0, 0.5);

  // Glowing outline just inside the hull's edge, a dimmer spine and faint
  // panel lines: bright enough for the bloom, so the arrow shows at a glance.
  float edge = 1.0 - smoothstep(0.05, 0.16, edge_distance(vHullPos));
  float spine = (1.0 - smoothstep(0.02, 0.06, abs(vHullPos.x))) * smoothstep(-1.3, -0.9, vHullPos.z);
  float stripe = smoothstep(0.94, 1.0, abs(sin(vHullPos.z * 7.0))) * (1.0 - edge);
  color += uAccentColor * (2.4 * edge + 0.9 * spine + 0.08 * stripe);
  color += uAccentColor * pow(1.0 - ndv, 3.0) * 0.5;

  // Engine in the tail notch: always warm, flaring blue-white on boost.
  float boost = clamp(uBoostIntensity, 0.0, 1.0);
  float rear = smoothstep(0.1, 0.4, vHullPos.z) * (1.0 - smoothstep(0.25, 0.6, abs(vHullPos.x)));
  vec3 engine = mix(vec3(1.6, 0.6, 2.0), vec3(1.0, 2.6, 5.0), boost);
  color += engine * rear * (0.8 + 2.5 * boost);

  // Invulnerable: the edges and the spine pulse quickly, the hull stays readable.
  if (uInvulnSeconds > 0.0) {
    float pulse = 0.5 + 0.5 * sin(frame.time * 18.0);
    color += uAccentColor * (0.3 + 1.2 * pulse) * (edge + spine) * min(uInvulnSeconds, 1.0);
  }

  // Breaking apart: the shards glow hot, then cool.
  if (uDeathSeconds > 0.0) {
    float heat = exp(-uDeathSeconds * 1.8);
    color += vec3(2.6, 0.9, 0.2) * heat * (0.6 + 0.4 * sin(vShard * 3.1));
  }

  oColor = body_output(color, vWorldPos);
}
