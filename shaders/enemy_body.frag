#version 450 core
// Enemies read as danger: dark armoured facets over a core that glows in the
// enemy's saturated colour, edges burning brighter with each pulse, and a
// white flash when hit.
// #include "common/frame.glsl"
// #include "common/lights.glsl"
// #include "common/shadow.glsl"
// #include "body_shading.glsl"

in vec3 vWorldPos;
in vec3 vNormal;
in vec3 vLocal;
in vec3 vLocalNormal;
flat in vec4 vColorPulse;
flat in float vFlash;

layout(location = 0) out vec4 oColor;

void main() {
  // Drawn without culling and some solids wind both ways: face the viewer.
  vec3 v = body_safe_normalize(frame.eye - vWorldPos, vec3(0.0, 1.0, 0.0));
  vec3 n = body_safe_normalize(vNormal, v);
  if (dot(n, v) < 0.0) n = -n;
  vec3 l = frame.sun_dir;
  float ndl = max(dot(n, l), 0.0);
  float ndv = clamp(dot(n, v), 0.0, 1.0);
  vec3 h = body_safe_normalize(l + v, n);
  vec3 sun = body_sun_color() * sun_shadow(vWorldPos, n);

  // The enemy's colour pushed toward its strongest channel: through the tone
  // curve a warm colour otherwise washes out to peach.
  vec3 raw = max(vColorPulse.rgb, vec3(0.0));
  float peak = max(max(raw.r, raw.g), max(raw.b, 1e-4));
  vec3 glow = peak * pow(raw / peak, vec3(2.2));
  float pulse = 0.5 + 0.5 * vColorPulse.a;
  // Dark armour: a lit grey would turn the glow pastel.
  vec3 armour = vec3(0.018, 0.016, 0.02) + glow * 0.008;
  vec3 color = armour * (sun * ndl + body_ambient(vWorldPos, n) * 2.0);
  color += mix(vec3(1.0), glow / peak, 0.6) * pow(max(dot(n, h), 0.0), 40.0) * sun * 0.3;
  color += body_point_lights(vWorldPos, n, v, armour, 40.0, 0.3);

  // Facet edges: how far the point lies from its face's centre, 1 at a corner.
  vec3 ln = body_safe_normalize(vLocalNormal, vec3(0.0, 1.0, 0.0));
  float inr = dot(vLocal, ln);
  float facet = length(vLocal - ln * inr) / max(sqrt(max(1.0 - inr * inr, 0.0)), 1e-3);
  float edge = smoothstep(0.72, 0.97, facet);
  // Kept mostly below 1 so the colour stays saturated; the edges and the
  // pulse peak go above it for the bloom.
  color += glow * (0.06 + 0.08 * pulse);
  color += glow * edge * (0.25 + 0.45 * pulse);
  color += glow * pow(1.0 - ndv, 3.0) * 0.25;

  float flash = clamp(vFlash / 0.35, 0.0, 1.0);  // seconds left of a 0.35 s flash
  color = mix(color, vec3(3.0, 2.8, 2.6), flash * 0.8);
  oColor = body_output(color, vWorldPos);
}
