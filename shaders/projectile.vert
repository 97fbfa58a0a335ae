#version 450 core
// #include "common/frame.glsl"

// A player shot: the unit sphere scaled to the weapon's radius around the
// shot. A shot near the end of its life shrinks and dims instead of popping.

layout(location = 0) in vec3 aPosition;
layout(location = 1) in vec4 iCentreRadius;  // render space, radius
layout(location = 2) in vec4 iColorLife;     // HDR colour, remaining-life fraction

out vec3 vColor;
out vec3 vNormal;
out vec3 vToEye;
out float vFade;

void main() {
  float life = clamp(iColorLife.w, 0.0, 1.0);
  float fade = smoothstep(0.0, 0.25, life);
  float radius = max(iCentreRadius.w, 0.0) * mix(0.55, 1.0, fade);
  vec3 world = iCentreRadius.xyz + aPosition * radius;
  vColor = max(iColorLife.rgb, vec3(0.0));
  vNormal = aPosition;
  vToEye = frame.eye - world;
  vFade = fade;
  gl_Position = frame.view_proj * vec4(world, 1.0);
}
