#version 450 core
// Pickups are rewards: a polished shell over a core glowing in the pickup's
// colour, bright enough for bloom, with a pulse that sets them apart from
// the rocks around them.
// #include "common/frame.glsl"
// #include "common/lights.glsl"
// #include "common/shadow.glsl"
// #include "body_shading.glsl"

in vec3 vWorldPos;
in vec3 vNormal;
in vec3 vLocal;
flat in vec4 vColorFade;
flat in float vSeed;

layout(location = 0) out vec4 oColor;

void main() {
  // Drawn without culling: face the viewer rather than trust the winding.
  vec3 v = body_safe_normalize(frame.eye - vWorldPos, vec3(0.0, 1.0, 0.0));
  vec3 n = body_safe_normalize(vNormal, v);
  if (dot(n, v) < 0.0) n = -n;
  vec3 l = frame.sun_dir;
  float ndl = max(dot(n, l), 0.0);
  float ndv = clamp(dot(n, v), 0.0, 1.0);
  vec3 h = body_safe_normalize(l + v, n);
  vec3 sun = body_sun_color() * sun_shadow(vWorldPos, n);

  vec3 glow = max(vColorFade.rgb, vec3(0.0));
  float pulse = 0.75 + 0.25 * sin(frame.time * 4.0 + vSeed * 6.2831853);
  vec3 shell = vec3(0.05) + glow * 0.03;
  vec3 color = shell * (sun * ndl + body_ambient(vWorldPos, n) * 2.0);
  color += vec3(1.0) * pow(max(dot(n, h), 0.0), 70.0) * sun * 1.2;
  color += body_point_lights(vWorldPos, n, v, shell, 70.0, 0.6);
  color += glow * (0.22 + 0.2 * pulse);
  color += glow * pow(1.0 - ndv, 2.0) * 0.8 * pulse;
  oColor = body_output(color * clamp(vColorFade.a, 0.0, 1.0), vWorldPos);
}
