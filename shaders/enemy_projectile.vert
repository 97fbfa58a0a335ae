#version 450 core
// #include "common/frame.glsl"

// An enemy shot: a camera-facing quad stretched along the shot's direction of
// flight. Seen end-on it stays round rather than collapsing to a line.

layout(location = 0) in vec3 aCorner;          // (+-1, +-1, 0)
layout(location = 1) in vec4 iCentreSize;      // render space, half size
layout(location = 2) in vec4 iColorBrightness;
layout(location = 3) in vec4 iDirection;       // unit direction of flight

out vec2 vUv;
out vec3 vColor;
out float vBrightness;
out float vPhase;

vec3 safe_normalize(vec3 v, vec3 fallback) {
  float len = length(v);
  return len > 1e-6 ? v / len : fallback;
}

void main() {
  vec3 centre = iCentreSize.xyz;
  float size = max(iCentreSize.w, 0.0);
  vec3 to_eye = safe_normalize(frame.eye - centre, frame.cam_up);
  vec3 dir = safe_normalize(iDirection.xyz, vec3(0.0, 1.0, 0.0));
  vec3 across = cross(dir, to_eye);
  float across_len = length(across);
  vec3 side = frame.cam_right;
  vec3 along = frame.cam_up;
  if (across_len > 1e-4) {
    side = across / across_len;
    along = safe_normalize(cross(to_eye, side), frame.cam_up);
  }
  float stretch = mix(1.0, 2.2, clamp(across_len, 0.0, 1.0));
  // The head leads: most of the stretch trails behind the shot.
  vec3 world = centre + side * (aCorner.x * size) +
               along * (aCorner.y * size * stretch - size * (stretch - 1.0) * 0.6);
  vUv = aCorner.xy;
  vColor = max(iColorBrightness.rgb, vec3(0.0));
  vBrightness = clamp(iColorBrightness.w, 0.0, 2.0);
  vPhase = dot(centre, vec3(12.9898, 78.233, 37.719));
  gl_Position = frame.view_proj * vec4(world, 1.0);
}
