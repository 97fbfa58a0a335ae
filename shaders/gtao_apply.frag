#version 450 core
// Mode 0 multiplies the scene by the denoised occlusion (the blend state
// does the multiply). Modes 1..7 are the developer views drawn straight to
// the window: depth mask, window depth, view depth, normal, raw occlusion,
// denoised occlusion, depth edges. Mode 0 reads nothing but the final term,
// so it never depends on the views' uniforms.
in vec2 vUv;

uniform sampler2D uAo;
uniform sampler2D uAoRaw;
uniform sampler2D uEdges;
uniform sampler2D uDepth;
uniform int uDebugMode;
uniform mat4 uInvProj;
uniform vec2 uTexel;
uniform vec2 uNearFar;
uniform float uDebugViewZMax;
uniform vec2 uDebugWindowZRange;

layout(location = 0) out vec4 oColor;

ivec2 render_pixel(vec2 uv) {
  ivec2 size = textureSize(uAo, 0);
  return clamp(ivec2(uv * vec2(size)), ivec2(0), size - 1);
}

float window_depth(vec2 uv) { return texelFetch(uDepth, render_pixel(uv), 0).r; }

vec3 view_pos(vec2 uv) {
  vec4 p = uInvProj * vec4(uv * 2.0 - 1.0, window_depth(uv) * 2.0 - 1.0, 1.0);
  return p.xyz / p.w;
}

void main() {
  ivec2 pix = render_pixel(vUv);
  if (uDebugMode == 0) {
    oColor = vec4(vec3(texelFetch(uAo, pix, 0).r), 1.0);
    return;
  }

  vec3 c = vec3(0.0);
  float d = texelFetch(uDepth, pix, 0).r;
  if (uDebugMode == 1) {
    c = vec3(d < 1.0 ? 1.0 : 0.0);
  } else if (uDebugMode == 2) {
    float span = max(uDebugWindowZRange.y - uDebugWindowZRange.x, 1e-6);
    c = vec3(clamp((d - uDebugWindowZRange.x) / span, 0.0, 1.0));
  } else if (uDebugMode == 3) {
    float n = uNearFar.x;
    float f = uNearFar.y;
    float z = n * f / max(f - d * (f - n), 1e-6);
    c = vec3(clamp(z / max(uDebugViewZMax, 1e-6), 0.0, 1.0));
  } else if (uDebugMode == 4) {
    vec3 p = view_pos(vUv);
    vec3 px = view_pos(vUv + vec2(uTexel.x, 0.0)) - p;
    vec3 py = view_pos(vUv + vec2(0.0, uTexel.y)) - p;
    vec3 n = normalize(cross(px, py));
    c = d < 1.0 ? n * 0.5 + 0.5 : vec3(0.0);
  } else if (uDebugMode == 5) {
    c = vec3(texelFetch(uAoRaw, pix, 0).r);
  } else if (uDebugMode == 6) {
    c = vec3(texelFetch(uAo, pix, 0).r);
  } else {
    uint bits = uint(texelFetch(uEdges, pix, 0).r * 255.0 + 0.5);
    vec4 e = vec4(float((bits >> 6u) & 3u), float((bits >> 4u) & 3u),
                  float((bits >> 2u) & 3u), float(bits & 3u)) / 3.0;
    // Bright where the pixel lies on one surface, dark across depth edges.
    c = vec3(min(e.x, e.y), min(e.z, e.w), e.x * e.y * e.z * e.w);
  }
  oColor = vec4(c, 1.0);
}
