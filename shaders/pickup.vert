#version 450 core
// A pickup: its solid turned by its own rotation, spun and bobbed over the
// shell (both rates come from the caller, zero for pickups held inside rock),
// and grown in and out with its fade.
// #include "common/frame.glsl"

layout(location = 0) in vec3 aPos;
layout(location = 1) in vec3 aNormal;
layout(location = 2) in vec2 aUv;
layout(location = 3) in vec4 iPosSeed;
layout(location = 4) in vec4 iColorFade;
layout(location = 5) in vec4 iAxis0;
layout(location = 6) in vec4 iAxis1;
layout(location = 7) in vec4 iAxis2;

uniform float uSpinRate;
uniform float uBobRate;
uniform float uBobAmp;

out vec3 vWorldPos;
out vec3 vNormal;
out vec3 vLocal;
flat out vec4 vColorFade;
flat out float vSeed;

void main() {
  float seed = iPosSeed.w;
  float a = frame.time * uSpinRate + seed * 6.2831853;
  mat3 spin = mat3(cos(a), 0.0, -sin(a), 0.0, 1.0, 0.0, sin(a), 0.0, cos(a));
  mat3 r = mat3(iAxis0.xyz, iAxis1.xyz, iAxis2.xyz) * spin;
  float fade = clamp(iColorFade.a, 0.0, 1.0);
  float grow = fade * (2.0 - fade);  // eases in
  vec3 centre = iPosSeed.xyz;
  float cl = length(centre);
  vec3 up = cl > 1e-4 ? centre / cl : vec3(0.0, 1.0, 0.0);
  centre += up * sin(frame.time * uBobRate + seed * 6.2831853) * uBobAmp;
  vec3 world = centre + r * (aPos * grow);
  vWorldPos = world;
  vNormal = r * aNormal;
  vLocal = aPos;
  vColorFade = vec4(iColorFade.rgb, fade);
  vSeed = seed;
  gl_Position = frame.view_proj * vec4(world, 1.0);
}
