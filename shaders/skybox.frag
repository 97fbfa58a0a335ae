#version 450 core
// The sky behind everything: one full-screen triangle that looks up the baked
// cubemap along each pixel's view direction.
// #include "common/frame.glsl"

in vec2 vUv;
out vec4 oColor;

uniform samplerCube uSkyCube;
uniform mat3 uSkyRotation;  // render space -> the cubemap's frame (the sky's turn, undone)

void main() {
  // The far-plane point under this pixel, seen by a camera that only turns:
  // its position is the view direction.
  const vec4 far_point = frame.inv_sky_view_proj * vec4(vUv * 2.0 - 1.0, 1.0, 1.0);
  vec3 dir = far_point.xyz * sign(far_point.w);
  const float len = length(dir);
  // A degenerate camera gives no direction: show straight up rather than NaN.
  dir = len > 1.0e-20 ? dir / len : vec3(0.0, 1.0, 0.0);
  vec3 c = texture(uSkyCube, uSkyRotation * dir).rgb;
  if (any(isnan(c)) || any(isinf(c))) c = vec3(0.0);
  oColor = vec4(max(c, vec3(0.0)), 1.0);
}
