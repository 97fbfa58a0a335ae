#version 450 core
// Edge-aware blur of the occlusion term: each neighbour counts by how
// strongly both pixels agree that no depth edge lies between them, so the
// noise of the main pass goes away while silhouettes stay crisp (no halo).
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
// exact; off-image neighbours clamp to the border like the edges do.
float ao_at(ivec2 p) {
  return textureLod(uWorkingAo, (vec2(clamp_pixel(p)) + 0.5) * uViewportPixelSize, 0.0).r;
}

// Left, right, top, bottom edge strengths (1 = same surface).
vec4 edges_at(ivec2 p) {
  uint bits = uint(texelFetch(uWorkingEdges, clamp_pixel(p), 0).r * 255.0 + 0.5);
  return vec4(float((bits >> 6u) & 3u), float((bits >> 4u) & 3u),
              float((bits >> 2u) & 3u), float(bits & 3u)) / 3.0;
}

void main() {
  ivec2 pix = ivec2(gl_GlobalInvocationID.xy);
  if (any(greaterThanEqual(pix, uViewportSize))) return;

  float blur = uFinalApply != 0 ? uDenoiseBlurBeta : uDenoiseBlurBeta / 5.0;
  blur = max(blur, 0.0);
  vec4 ec = edges_at(pix);
  vec4 el = edges_at(pix + ivec2(-1, 0));
  vec4 er = edges_at(pix + ivec2(1, 0));
  vec4 et = edges_at(pix + ivec2(0, 1));
  vec4 eb = edges_at(pix + ivec2(0, -1));

  // Symmetric: both sides of a neighbour pair must accept each other.
  float wl = ec.x * el.y;
  float wr = ec.y * er.x;
  float wt = ec.z * et.w;
  float wb = ec.w * eb.z;
  const float diag = 0.425;
  float wtl = diag * (wl * el.z + wt * et.x);
  float wtr = diag * (wr * er.z + wt * et.y);
  float wbl = diag * (wl * el.w + wb * eb.x);
  float wbr = diag * (wr * er.w + wb * eb.y);

  float sum = ao_at(pix);
  float weight = 1.0;
  sum += blur * (wl * ao_at(pix + ivec2(-1, 0)) + wr * ao_at(pix + ivec2(1, 0)) +
                 wt * ao_at(pix + ivec2(0, 1)) + wb * ao_at(pix + ivec2(0, -1)) +
                 wtl * ao_at(pix + ivec2(-1, 1)) + wtr * ao_at(pix + ivec2(1, 1)) +
                 wbl * ao_at(pix + ivec2(-1, -1)) + wbr * ao_at(pix + ivec2(1, -1)));
  weight += blur * (wl + wr + wt + wb + wtl + wtr + wbl + wbr);
  float ao = sum / weight;
  imageStore(uOutput, pix, vec4(clamp(ao, 0.0, 1.0)));
}
