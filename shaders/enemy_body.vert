#version 450 core
// One enemy: a unit solid scaled to its hit radius, breathing with its pulse
// and turning slowly so its facets catch the light.
// #include "common/frame.glsl"

layout(location = 0) in vec3 aPos;
layout(location = 1) in vec3 aNormal;
layout(location = 2) in vec2 aUv;
layout(location = 3) in vec4 iPosRadius;
layout(location = 4) in vec4 iColorPhase;
layout(location = 5) in vec4 iFlash;

uniform float uPulseRate;
uniform float uPulseAmp;

out vec3 vWorldPos;
out vec3 vNormal;
out vec3 vLocal;
out vec3 vLocalNormal;
flat out vec3 vLocalCorner;
flat out vec4 vColorPulse;
flat out float vFlash;

void main() {
  float phase = iColorPhase.w;
  float pulse = sin(frame.time * uPulseRate + phase);
  float a = frame.time * 0.9 + phase;
  float b = frame.time * 0.55 + phase * 1.7;
  mat3 ry = mat3(cos(a), 0.0, -sin(a), 0.0, 1.0, 0.0, sin(a), 0.0, cos(a));
  mat3 rx = mat3(1.0, 0.0, 0.0, 0.0, cos(b), sin(b), 0.0, -sin(b), cos(b));
  mat3 r = ry * rx;
  float radius = max(iPosRadius.w, 0.0) * (1.0 + uPulseAmp * pulse);
  vec3 world = iPosRadius.xyz + r * (aPos * radius);
  vWorldPos = world;
  vNormal = r * aNormal;
  vLocal = aPos;
  vLocalNormal = aNormal;
  // Every vertex of these solids is a corner of its face's polygon.
  vLocalCorner = aPos;
  vColorPulse = vec4(iColorPhase.rgb, pulse);
  vFlash = iFlash.x;
  gl_Position = frame.view_proj * vec4(world, 1.0);
}
