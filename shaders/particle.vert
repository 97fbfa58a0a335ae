#version 450 core
// #include "common/frame.glsl"

// One assembled particle as a screen-aligned capsule: round for glows and
// rings, stretched along its recent screen motion for sparks and chips. The
// strip's four corners come from the vertex index.

layout(location = 0) in vec4 iPositionSize;  // render space, radius
layout(location = 1) in vec4 iColorCode;     // faded HDR colour, packed kind and streak

out vec2 vLocal;       // in radii: x along the streak, y across
out float vHalfLength; // half length of the capsule, in radii
out vec3 vColor;
out float vEnergy;     // below 1 when the particle is drawn larger than it is
flat out uint vKind;

void main() {
  vec2 corner = vec2(float(gl_VertexID & 1), float((gl_VertexID >> 1) & 1)) * 2.0 - 1.0;
  uint code = uint(clamp(iColorCode.w, 0.0, 16777215.0) + 0.5);
  vKind = code & 7u;
  vec2 streak = (vec2(float((code >> 3u) & 1023u), float((code >> 13u) & 1023u)) - 512.0) /
                511.0 * 0.25;
  vColor = max(iColorCode.rgb, vec3(0.0));
  vec4 clip = frame.view_proj * vec4(iPositionSize.xyz, 1.0);
  if (!(clip.w > 1e-3)) {
    // Behind the camera: a degenerate quad outside the clip volume.
    gl_Position = vec4(0.0, 0.0, 2.0, 1.0);
    vLocal = vec2(2.0);
    vHalfLength = 1.0;
    vEnergy = 0.0;
    return;
  }
  // Work in NDC with x scaled by the aspect ratio, where circles stay round.
  float aspect = abs(frame.proj[0][0]) > 1e-6 ? frame.proj[1][1] / frame.proj[0][0] : 1.0;
  vec2 iso_scale = vec2(aspect, 1.0);
  float radius = abs(frame.proj[1][1]) * max(iPositionSize.w, 0.0) / clip.w;
  // Never thinner than a pixel of the render target: a smaller particle
  // would shimmer; its energy is spread over the larger disc instead.
  float pixel = 2.0 / max(frame.render_size.y, 1.0);
  float drawn = max(radius, 0.9 * pixel);
  vEnergy = drawn > 0.0 ? (radius * radius) / (drawn * drawn) : 0.0;

  vec2 s = streak * iso_scale;
  float s_len = length(s);
  vec2 u = s_len > 1e-5 ? s / s_len : vec2(1.0, 0.0);
  vec2 v = vec2(-u.y, u.x);
  float half_length = drawn + 0.5 * s_len;
  vec2 centre = (clip.xy / clip.w) * iso_scale - 0.5 * s;
  vec2 p = centre + u * (corner.x * half_length) + v * (corner.y * drawn);
  vLocal = vec2(corner.x * half_length / drawn, corner.y);
  vHalfLength = half_length / drawn;
  gl_Position = vec4(p / iso_scale * clip.w, clip.z, clip.w);
}
