#version 450 core
// Linear view depth of the resolved scene depth, and four smaller levels of
// it, in one dispatch: each 16x16 group writes its 16x16 pixels of level 0,
// 8x8 of level 1, down to one pixel of level 4. A smaller level keeps the
// samples near its nearest one, so thin foreground edges do not melt into
// the background and leave dark halos behind them.
layout(local_size_x = 16, local_size_y = 16) in;

uniform sampler2D uSrcDepth;
uniform vec2 uDepthUnpack;        // (near * far / (far - near), far / (far - near))
uniform vec2 uViewportPixelSize;
uniform ivec2 uViewportSize;
uniform float uEffectRadius;

layout(r32f, binding = 0) writeonly uniform image2D uMip0;
layout(r32f, binding = 1) writeonly uniform image2D uMip1;
layout(r32f, binding = 2) writeonly uniform image2D uMip2;
layout(r32f, binding = 3) writeonly uniform image2D uMip3;
layout(r32f, binding = 4) writeonly uniform image2D uMip4;

shared float s_depth[16][16];

float view_depth(float window_depth) {
  float denom = max(uDepthUnpack.y - window_depth, 1e-7);
  return uDepthUnpack.x / denom;
}

// Average of the samples on the nearest surface: a depth more than the
// falloff behind the nearest one (background across a silhouette) fades
// out, so the level keeps the foreground edge without biasing smooth,
// sloped surfaces towards the camera (which would read as occlusion).
float reduce4(float a, float b, float c, float d) {
  float nearest = min(min(a, b), min(c, d));
  float falloff = max(uEffectRadius * 0.75, 1e-4);
  vec4 z = vec4(a, b, c, d);
  vec4 w = clamp(2.0 - (z - nearest) / falloff, 0.0, 1.0);
  return dot(z, w) / max(dot(w, vec4(1.0)), 1e-6);
}

// The chain stops at the level where its smaller side reaches one pixel; the
// units past it hold a 1x1 stand-in that must never be written. A level that
// exists is exactly the render size shifted down, so a side of 0 here means
// there is no such level and nothing is stored.
void store(int level, ivec2 p, float value) {
  ivec2 size = uViewportSize >> level;
  if (any(greaterThanEqual(p, size))) return;
  if (level == 0) imageStore(uMip0, p, vec4(value));
  else if (level == 1) imageStore(uMip1, p, vec4(value));
  else if (level == 2) imageStore(uMip2, p, vec4(value));
  else if (level == 3) imageStore(uMip3, p, vec4(value));
  else imageStore(uMip4, p, vec4(value));
}

void main() {
  ivec2 local = ivec2(gl_LocalInvocationID.xy);
  ivec2 pix = ivec2(gl_GlobalInvocationID.xy);
  ivec2 clamped = min(pix, uViewportSize - 1);
  vec2 uv = (vec2(clamped) + 0.5) * uViewportPixelSize;
  float z = view_depth(textureLod(uSrcDepth, uv, 0.0).r);
  s_depth[local.y][local.x] = z;
  store(0, pix, z);

  int stride = 1;
  for (int level = 1; level < 5; ++level) {
    barrier();
    int next = stride * 2;
    bool reducer = (local.x % next) == 0 && (local.y % next) == 0;
    float reduced = 0.0;
    if (reducer) {
      reduced = reduce4(s_depth[local.y][local.x], s_depth[local.y][local.x + stride],
                        s_depth[local.y + stride][local.x],
                        s_depth[local.y + stride][local.x + stride]);
    }
    barrier();
    if (reducer) {
      s_depth[local.y][local.x] = reduced;
      store(level, pix / next, reduced);
    }
    stride = next;
  }
}
