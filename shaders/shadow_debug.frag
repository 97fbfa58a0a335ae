#version 450 core
// Developer views of the sun shadow, drawn over the whole window.
// Mode 1: the shadow map's raw depth, contrast-stretched by uMapGamma (the
// depths crowd near 1). Mode 2: the shadow factor on the scene: lit
// surfaces white, shadowed ones dark blue, the sky black. The factor view
// reads the map as it is, whatever the shadow quality says.

// #include "common/frame.glsl"
in vec2 vUv;

uniform sampler2DShadow uShadowMap;  // with depth comparison
uniform sampler2D uShadowDepth;      // the same map, raw depth
uniform sampler2D uSceneDepth;
uniform mat4 uInvVP;
uniform int uMode;
uniform float uMapGamma;

layout(location = 0) out vec4 oColor;

vec3 world_at(ivec2 pix, ivec2 size) {
  float depth = texelFetch(uSceneDepth, pix, 0).r;
  vec2 uv = (vec2(pix) + 0.5) / vec2(size);
  vec4 w = uInvVP * vec4(uv * 2.0 - 1.0, depth * 2.0 - 1.0, 1.0);
  return w.xyz / w.w;
}

void main() {
  if (uMode == 1) {
    float d = textureLod(uShadowDepth, vUv, 0.0).r;
    oColor = vec4(vec3(pow(clamp(d, 0.0, 1.0), max(uMapGamma, 1e-3))), 1.0);
    return;
  }

  ivec2 size = textureSize(uSceneDepth, 0);
  ivec2 pix = clamp(ivec2(vUv * vec2(size)), ivec2(0), size - 1);
  float depth = texelFetch(uSceneDepth, pix, 0).r;
  if (depth >= 1.0) {
    oColor = vec4(0.0, 0.0, 0.0, 1.0);
    return;
  }
  vec3 world = world_at(pix, size);
  // The surface normal from the neighbouring depths (the view is drawn at
  // window size, so screen derivatives would be blocky), facing the eye.
  ivec2 px = pix + ivec2(pix.x + 1 < size.x ? 1 : -1, 0);
  ivec2 py = pix + ivec2(0, pix.y + 1 < size.y ? 1 : -1);
  vec3 n = cross(world_at(px, size) - world, world_at(py, size) - world);
  n = length(n) > 1e-12 ? normalize(n) : vec3(0.0, 1.0, 0.0);
  if (dot(n, frame.eye - world) < 0.0) n = -n;

  // The one-tap lookup of the scene shaders, with their offsets and biases.
  float ndl = clamp(dot(n, frame.sun_dir), 0.0, 1.0);
  vec3 p = world + n * (frame.shadow_texel * 12.0 * (1.0 - ndl));
  vec4 clip = frame.light_view_proj * vec4(p, 1.0);
  vec3 uvz = clip.xyz / clip.w * 0.5 + 0.5;
  float lit = 1.0;
  if (all(greaterThanEqual(uvz, vec3(0.0))) && all(lessThanEqual(uvz, vec3(1.0)))) {
    float slope = sqrt(max(1.0 - ndl * ndl, 0.0)) / max(ndl, 0.2);
    float bias = frame.shadow_params.x + frame.shadow_params.y * slope;
    lit = texture(uShadowMap, vec3(uvz.xy, uvz.z - bias));
  }
  oColor = vec4(mix(vec3(0.05, 0.08, 0.3), vec3(1.0), lit), 1.0);
}
