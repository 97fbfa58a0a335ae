#version 450 core
// #include "common/frame.glsl"

// Widens the ribbon's centre line into a camera-facing strip and lets it
// wobble sideways along its arc.

layout(location = 0) in vec3 aPosition;  // render space
layout(location = 1) in vec3 aTangent;   // unit
layout(location = 2) in float aSide;     // -1 or +1
layout(location = 3) in float aArc;

uniform float uThickness;
uniform float uWobbleAmp;
uniform float uWobbleFreq;
uniform float uWobbleSeed;

out float vSide;
out float vArc;

vec3 safe_normalize(vec3 v, vec3 fallback) {
  float len = length(v);
  return len > 1e-6 ? v / len : fallback;
}

void main() {
  vec3 to_eye = safe_normalize(frame.eye - aPosition, frame.cam_up);
  vec3 tangent = safe_normalize(aTangent, vec3(1.0, 0.0, 0.0));
  // The width axis: across the tangent as the camera sees it. A ribbon
  // pointing straight at the camera has none; any axis across the view will do.
  vec3 across = cross(tangent, to_eye);
  float across_len = length(across);
  vec3 width_axis = across_len > 1e-4 ? across / across_len : frame.cam_right;

  float phase = aArc * uWobbleFreq + uWobbleSeed * 17.0 + frame.time * 3.0;
  float wobble = uWobbleAmp * (sin(phase) + 0.35 * sin(2.3 * phase + uWobbleSeed));

  vec4 centre_clip = frame.view_proj * vec4(aPosition, 1.0);
  // At least about a pixel and a half wide on the render target so thin rings
  // do not break up into dashes.
  float pixel_world = centre_clip.w > 1e-3
                          ? 2.0 * centre_clip.w / (max(abs(frame.proj[1][1]), 1e-6) * max(frame.render_size.y, 1.0))
                          : 0.0;
  float half_width = max(max(uThickness, 0.0), 1.5 * pixel_world);

  vec3 world = aPosition + width_axis * (wobble + aSide * half_width);
  vSide = aSide;
  vArc = aArc;
  gl_Position = frame.view_proj * vec4(world, 1.0);
}
