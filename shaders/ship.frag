#version 450 core
// The ship must read at a glance over the planet and over explosions: a cool
// hull with a bright accent along its edges, its own glow, an engine that
// flares on boost and a shimmer while it cannot be hurt.
// #include "common/frame.glsl"
// #include "common/lights.glsl"
// #include "common/shadow.glsl"
// #include "body_shading.glsl"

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

void main() {
  // Drawn without culling: light both sides alike by facing the viewer.
  vec3 v = body_safe_normalize(frame.eye - vWorldPos, vec3(0.0, 1.0, 0.0));
  vec3 n = body_safe_normalize(vNormal, v);
  if (dot(n, v) < 0.0) n = -n;
  vec3 l = frame.sun_dir;
  float ndl = max(dot(n, l), 0.0);
  float ndv = clamp(dot(n, v), 0.0, 1.0);
  vec3 h = body_safe_normalize(l + v, n);
  float shadow = sun_shadow(vWorldPos, n);
  vec3 sun = body_sun_color() * shadow;

  // A darkish hull so the bright accents carry the shape against a lit planet.
  vec3 base = uBaseColor;
  vec3 color = base * (sun * ndl * 0.45 + body_ambient(vWorldPos, n) * 1.5 + 0.05);
  color += vec3(0.9, 0.95, 1.0) * pow(max(dot(n, h), 0.0), 48.0) * sun * 0.5;
  color += body_point_lights(vWorldPos, n, v, base, 48.0, 0.5);

  // Accent: a spine, panel lines and wing tips, and a rim at the silhouette.
  float stripe = smoothstep(0.92, 1.0, abs(sin(vHullPos.z * 7.0)));
  float spine = 1.0 - smoothstep(0.0, 0.05, abs(vHullPos.x));
  float wingtip = smoothstep(0.85, 1.05, abs(vHullPos.x));
  color += uAccentColor * (0.12 * stripe + 0.7 * spine + 1.1 * wingtip);
  color += uAccentColor * pow(1.0 - ndv, 3.0) * 0.9;

  // Engine along the trailing edge: always warm, flaring blue-white on boost.
  float boost = clamp(uBoostIntensity, 0.0, 1.0);
  float rear = smoothstep(0.3, 0.6, vHullPos.z) * (1.0 - smoothstep(0.35, 0.8, abs(vHullPos.x)));
  vec3 engine = mix(vec3(1.2, 0.5, 1.6), vec3(1.0, 2.6, 5.0), boost);
  color += engine * rear * (0.5 + 2.5 * boost);

  // Invulnerable: the accents and the rim pulse quickly, the hull stays readable.
  if (uInvulnSeconds > 0.0) {
    float pulse = 0.5 + 0.5 * sin(frame.time * 18.0);
    color += uAccentColor * (0.15 + 0.5 * pulse) * (spine + wingtip + pow(1.0 - ndv, 2.0)) * min(uInvulnSeconds, 1.0);
  }

  // Breaking apart: the shards glow hot, then cool.
  if (uDeathSeconds > 0.0) {
    float heat = exp(-uDeathSeconds * 1.8);
    color += vec3(2.6, 0.9, 0.2) * heat * (0.6 + 0.4 * sin(vShard * 3.1));
  }

  oColor = body_output(color, vWorldPos);
}
