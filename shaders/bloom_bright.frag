#version 450 core
// Bright pass into the first (half-size) bloom level. Four bilinear taps
// cover the 4x4 source pixels under each output texel, weighted so that a
// single hot pixel cannot flare up and flicker from frame to frame.
in vec2 vUv;

uniform sampler2D uHdr;
uniform float uThreshold;
uniform float uSoftKnee;
uniform usampler2D uStencil;
uniform uint uStencilMask;

layout(location = 0) out vec4 oColor;

// Keeps bloom finite: one bad pixel would otherwise spread over the chain.
vec3 safe_hdr(vec3 c) {
  if (any(isnan(c)) || any(isinf(c))) return vec3(0.0);
  return clamp(c, vec3(0.0), vec3(256.0));
}

float luma(vec3 c) { return dot(c, vec3(0.2126, 0.7152, 0.0722)); }

void main() {
  vec2 src_size = vec2(textureSize(uHdr, 0));
  vec2 texel = 1.0 / src_size;
  vec3 taps[4];
  taps[0] = safe_hdr(texture(uHdr, vUv + texel * vec2(-1.0, -1.0)).rgb);
  taps[1] = safe_hdr(texture(uHdr, vUv + texel * vec2(1.0, -1.0)).rgb);
  taps[2] = safe_hdr(texture(uHdr, vUv + texel * vec2(-1.0, 1.0)).rgb);
  taps[3] = safe_hdr(texture(uHdr, vUv + texel * vec2(1.0, 1.0)).rgb);
  vec3 sum = vec3(0.0);
  float wsum = 0.0;
  for (int i = 0; i < 4; ++i) {
    float w = 1.0 / (1.0 + luma(taps[i]));
    sum += taps[i] * w;
    wsum += w;
  }
  vec3 c = sum / wsum;

  // Soft-knee threshold on the brightest channel.
  float brightness = max(c.r, max(c.g, c.b));
  float knee = max(uThreshold * uSoftKnee, 1e-4);
  float soft = clamp(brightness - uThreshold + knee, 0.0, 2.0 * knee);
  soft = soft * soft / (4.0 * knee);
  float contribution = max(soft, brightness - uThreshold) / max(brightness, 1e-4);
  c *= contribution;

  // Marked bodies keep their shape readable: they glow, but less.
  ivec2 full = ivec2(textureSize(uStencil, 0));
  ivec2 base = clamp(ivec2(gl_FragCoord.xy) * 2, ivec2(0), full - 1);
  float marked = 0.0;
  for (int y = 0; y < 2; ++y) {
    for (int x = 0; x < 2; ++x) {
      uint s = texelFetch(uStencil, min(base + ivec2(x, y), full - 1), 0).r;
      marked += (s & uStencilMask) != 0u ? 0.25 : 0.0;
    }
  }
  c *= mix(1.0, 0.35, marked);

  oColor = vec4(c, 1.0);
}
