#version 450 core
// Ground-truth ambient occlusion: for a few screen-space slices through each
// pixel, find the highest horizon on either side within the effect radius
// and integrate the visible arc against the pixel's normal (cosine weighted).
// Also writes the pixel's depth edges, which the denoiser must not blur
// across.
//
// View space here: x right, y up, z = linear depth (forward), so a pixel's
// position is ((mul * uv + add) * z, z).
layout(local_size_x = 8, local_size_y = 8) in;

uniform sampler2D uPrefilteredDepth;
uniform vec2 uViewportPixelSize;
uniform ivec2 uViewportSize;
uniform vec2 uNDCToViewMul;
uniform vec2 uNDCToViewAdd;
uniform vec2 uNDCToViewMulPixelSize;
uniform float uEffectRadius;
uniform float uFinalValuePower;
uniform float uDepthMIPSamplingOffset;
uniform int uNoiseIndex;

layout(r8, binding = 0) writeonly uniform image2D uWorkingAo;
layout(r8, binding = 1) writeonly uniform image2D uWorkingEdges;

const float kPi = 3.14159265;
const float kHalfPi = 1.57079633;
const int kSlices = 2;
const int kSteps = 3;          // per side of each slice
const float kRadiusScale = 1.457;
const float kFalloffRange = 0.615;
const float kSampleDistributionPower = 2.0;
const float kThinOccluderCompensation = 0.0;
const float kTooCloseThreshold = 1.3;  // pixels
const float kFarDepth = 99.0;           // anything this deep is sky

vec3 view_pos(vec2 uv, float z) { return vec3((uNDCToViewMul * uv + uNDCToViewAdd) * z, z); }

float depth_at(ivec2 p) {
  return texelFetch(uPrefilteredDepth, clamp(p, ivec2(0), uViewportSize - 1), 0).r;
}

vec4 edges_lrtb(float c, float l, float r, float t, float b) {
  vec4 e = vec4(l, r, t, b) - c;
  vec4 slope = vec4((e.y - e.x) * 0.5, -(e.y - e.x) * 0.5, (e.w - e.z) * 0.5, -(e.w - e.z) * 0.5);
  e = min(abs(e), abs(e + slope));
  return clamp(1.25 - e / (c * 0.011), 0.0, 1.0);
}

float pack_edges(vec4 e) {
  vec4 q = round(clamp(e, 0.0, 1.0) * 2.9);
  return dot(q, vec4(64.0, 16.0, 4.0, 1.0)) / 255.0;
}

// Per-pixel noise that the 3x3 denoiser averages well: interleaved
// gradient noise for the slice angle, an R2 sequence for the step jitter.
// A fixed pattern unless the caller moves it with uNoiseIndex.
vec2 noise(ivec2 p) {
  vec2 q = vec2(p) + 5.588238 * float(uNoiseIndex);
  float slice = fract(52.9829189 * fract(dot(q, vec2(0.06711056, 0.00583715))));
  float step_noise = fract(0.5 + q.x * 0.7548776662 + q.y * 0.5698402910);
  return vec2(slice, step_noise);
}

float fast_acos(float x) {
  float ax = abs(x);
  float r = (-0.156583 * ax + kHalfPi) * sqrt(1.0 - ax);
  return x >= 0.0 ? r : kPi - r;
}

void main() {
  ivec2 pix = ivec2(gl_GlobalInvocationID.xy);
  if (any(greaterThanEqual(pix, uViewportSize))) return;

  vec2 uv = (vec2(pix) + 0.5) * uViewportPixelSize;
  float zc = depth_at(pix);
  float zl = depth_at(pix + ivec2(-1, 0));
  float zr = depth_at(pix + ivec2(1, 0));
  float zt = depth_at(pix + ivec2(0, 1));
  float zb = depth_at(pix + ivec2(0, -1));
  vec4 edges = edges_lrtb(zc, zl, zr, zt, zb);
  imageStore(uWorkingEdges, pix, vec4(pack_edges(edges)));

  if (zc >= kFarDepth) {
    imageStore(uWorkingAo, pix, vec4(1.0));
    return;
  }

  vec3 pc = view_pos(uv, zc);
  vec3 pl = view_pos(uv + vec2(-uViewportPixelSize.x, 0.0), zl);
  vec3 pr = view_pos(uv + vec2(uViewportPixelSize.x, 0.0), zr);
  vec3 pt = view_pos(uv + vec2(0.0, uViewportPixelSize.y), zt);
  vec3 pb = view_pos(uv + vec2(0.0, -uViewportPixelSize.y), zb);

  // Normal from the neighbours that lie on the same surface.
  vec4 accepted = clamp(vec4(edges.x * edges.z, edges.z * edges.y, edges.y * edges.w,
                             edges.w * edges.x) + 0.01, 0.0, 1.0);
  vec3 dl = normalize(pl - pc), dr = normalize(pr - pc);
  vec3 dt = normalize(pt - pc), db = normalize(pb - pc);
  vec3 normal = accepted.x * cross(dl, dt) + accepted.y * cross(dt, dr) +
                accepted.z * cross(dr, db) + accepted.w * cross(db, dl);
  vec3 view_vec = normalize(-pc);
  normal = normalize(normal);
  if (dot(normal, view_vec) < 0.0) normal = -normal;

  float radius = uEffectRadius * kRadiusScale;
  float falloff_range = kFalloffRange * radius;
  float falloff_from = radius * (1.0 - kFalloffRange);
  float falloff_mul = -1.0 / falloff_range;
  float falloff_add = falloff_from / falloff_range + 1.0;

  vec2 pixel_view_size = vec2(zc) * uNDCToViewMulPixelSize;
  float screen_radius = radius / max(pixel_view_size.x, 1e-6);
  float visibility = clamp((10.0 - screen_radius) / 100.0, 0.0, 1.0) * 0.5;
  float min_s = kTooCloseThreshold / max(screen_radius, 1e-6);

  vec2 jitter = noise(pix);
  float max_mip = float(textureQueryLevels(uPrefilteredDepth) - 1);

  float sum = 0.0;
  for (int slice = 0; slice < kSlices; ++slice) {
    float phi = (float(slice) + jitter.x) / float(kSlices) * kPi;
    vec2 omega = vec2(cos(phi), sin(phi)) * screen_radius;
    vec3 dir = vec3(normalize(omega), 0.0);
    vec3 ortho = dir - dot(dir, view_vec) * view_vec;
    vec3 axis = normalize(cross(ortho, view_vec));
    vec3 proj_n = normal - axis * dot(normal, axis);
    float proj_len = length(proj_n);
    float sign_n = sign(dot(ortho, proj_n));
    float cos_n = clamp(dot(proj_n, view_vec) / max(proj_len, 1e-6), 0.0, 1.0);
    float n = sign_n * fast_acos(cos_n);
    float low0 = cos(n + kHalfPi);
    float low1 = cos(n - kHalfPi);
    float h_cos0 = low0;
    float h_cos1 = low1;

    for (int step = 0; step < kSteps; ++step) {
      float s = (float(step) + jitter.y) / float(kSteps);
      s = pow(s, kSampleDistributionPower) + min_s;
      vec2 offset = round(s * omega) * uViewportPixelSize;
      float offset_len = length(s * omega);
      float mip = clamp(log2(max(offset_len, 1.0)) - uDepthMIPSamplingOffset, 0.0, max_mip);
      vec2 uv0 = uv + offset;
      vec2 uv1 = uv - offset;
      float z0 = textureLod(uPrefilteredDepth, uv0, mip).r;
      float z1 = textureLod(uPrefilteredDepth, uv1, mip).r;
      vec3 d0 = view_pos(uv0, z0) - pc;
      vec3 d1 = view_pos(uv1, z1) - pc;
      float len0 = length(d0);
      float len1 = length(d1);
      float w0 = clamp(len0 * falloff_mul + falloff_add, 0.0, 1.0);
      float w1 = clamp(len1 * falloff_mul + falloff_add, 0.0, 1.0);
      float c0 = dot(d0 / max(len0, 1e-6), view_vec);
      float c1 = dot(d1 / max(len1, 1e-6), view_vec);
      c0 = mix(low0, c0, w0);
      c1 = mix(low1, c1, w1);
      h_cos0 = max(h_cos0, c0);
      h_cos1 = max(h_cos1, c1);
    }

    float h0 = -fast_acos(clamp(h_cos1, -1.0, 1.0));
    float h1 = fast_acos(clamp(h_cos0, -1.0, 1.0));
    h0 = n + clamp(h0 - n, -kHalfPi, kHalfPi);
    h1 = n + clamp(h1 - n, -kHalfPi, kHalfPi);
    float arc0 = (cos_n + 2.0 * h0 * sin(n) - cos(2.0 * h0 - n)) / 4.0;
    float arc1 = (cos_n + 2.0 * h1 * sin(n) - cos(2.0 * h1 - n)) / 4.0;
    sum += proj_len * (arc0 + arc1);
  }
  visibility += sum / float(kSlices);
  visibility = pow(clamp(visibility, 0.0, 1.0), max(uFinalValuePower, 0.01));
  visibility = max(visibility, 0.03);
  if (isnan(visibility)) visibility = 1.0;
  imageStore(uWorkingAo, pix, vec4(visibility));
}
