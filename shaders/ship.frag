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

  vec3 base = uBaseColor;
  vec3 color = base * (sun * ndl * 0.8 + body_ambient(vWorldPos, n) * 2.0 + 0.12);
  color += vec3(0.9, 0.95, 1.0) * pow(max(dot(n, h), 0.0), 48.0) * sun * 0.6;
  color += body_point_lights(vWorldPos, n, v, base, 48.0, 0.5);

  // Accent: panel lines across the hull and a bright rim at the silhouette.
  float stripe = smoothstep(0.9, 1.0, abs(sin(vHullPos.z * 9.0)));
  float spine = 1.0 - smoothstep(0.0, 0.06, abs(vHullPos.x));
  float wingtip = smoothstep(0.8, 1.05, abs(vHullPos.x));
  color += uAccentColor * (0.25 * stripe + 0.6 * spine + 0.9 * wingtip);
  color += uAccentColor * pow(1.0 - ndv, 3.0) * 1.3;

  // Engine at the rear edge: always warm, flaring on boost.
  float rear = smoothstep(0.25, 0.7, vHullPos.z) * (1.0 - smoothstep(0.55, 1.1, abs(vHullPos.x)));
  vec3 engine = mix(vec3(0.9, 0.6, 1.4), vec3(1.2, 2.4, 4.0), clamp(uBoostIntensity, 0.0, 1.0));
  color += engine * rear * (0.6 + 2.4 * clamp(uBoostIntensity, 0.0, 1.0));

  // Invulnerable: a pulsing shimmer so the player sees it is safe.
  if (uInvulnSeconds > 0.0) {
    float pulse = 0.5 + 0.5 * sin(frame.time * 18.0);
    color += uAccentColor * (0.4 + 0.8 * pulse) * min(uInvulnSeconds, 1.0);
  }

  // Breaking apart: the shards glow hot, then cool.
  if (uDeathSeconds > 0.0) {
    float heat = exp(-uDeathSeconds * 1.6);
    color += vec3(4.0, 1.8, 0.5) * heat * (0.6 + 0.4 * sin(vShard * 3.1));
  }

  oColor = body_output(color, vWorldPos);
}
