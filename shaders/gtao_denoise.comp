#version 450 core
// Edge-aware blur of the occlusion term: the four direct neighbours count
// by how strongly this pixel's edges say they lie on the same surface, so
// the noise of the main pass goes away while silhouettes stay crisp (no
// halo). Two passes of this cross spread as far as one 5x5 kernel.
layout(local_size_x = 16, local_size_y = 8) in;

uniform sampler2D uWorkingAo;
uniform sampler2D uWorkingEdges;
uniform vec2 uViewportPixelSize;
uniform ivec2 uViewportSize;
uniform float uDenoiseBlurBeta;
uniform int uFinalApply;

layout(r8, binding = 0) writeonly uniform image2D uOutput;

ivec2 clamp_pixel(ivec2 p) { return clamp(p, ivec2(0), uViewportSize - 1); }

// The occlusion term is a plain value, so a sample at the texel centre is
// exact; off-image neighbours clamp to the border.
float ao_at(ivec2 p) {
  return textureLod(uWorkingAo, (vec2(clamp_pixel(p)) + 0.5) * uViewportPixelSize, 0.0).r;
}

// Left, right, top, bottom edge strengths (1 = same surface), two bits each.
vec4 edges_at(ivec2 p) {
  uint bits = uint(texelFetch(uWorkingEdges, p, 0).r * 255.0 + 0.5);
  return vec4(float((bits >> 6u) & 3u), float((bits >> 4u) & 3u),
              float((bits >> 2u) & 3u), float(bits & 3u)) / 3.0;
}

void main() {
  ivec2 pix = ivec2(gl_GlobalInvocationID.xy);
  if (any(greaterThanEqual(pix, uViewportSize))) return;

  // The last pass blurs harder: the earlier ones only take the worst noise.
  float blur = max(uFinalApply != 0 ? uDenoiseBlurBeta : uDenoiseBlurBeta / 5.0, 0.0);
  vec4 w = edges_at(pix) * blur;
  float sum = ao_at(pix) + w.x * ao_at(pix + ivec2(-1, 0)) + w.y * ao_at(pix + ivec2(1, 0)) +
              w.z * ao_at(pix + ivec2(0, 1)) + w.w * ao_at(pix + ivec2(0, -1));
  float ao = sum / (1.0 + w.x + w.y + w.z + w.w);
  imageStore(uOutput, pix, vec4(clamp(ao, 0.0, 1.0)));
}
