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

void main() {
  if (uMode == 1) {
    float d = textureLod(uShadowDepth, vUv, 0.0).r;
    oColor = vec4(vec3(pow(clamp(d, 0.0, 1.0), max(uMapGamma, 1e-3))), 1.0);
    return;
  }

  ivec2 size = textureSize(uSceneDepth, 0);
  ivec2 pix = clamp(ivec2(vUv * vec2(size)), ivec2(0), size - 1);
  float depth = texelFetch(uSceneDepth, pix, 0).r;
  vec2 uv = (vec2(pix) + 0.5) / vec2(size);
  vec4 w = uInvVP * vec4(uv * 2.0 - 1.0, depth * 2.0 - 1.0, 1.0);
  vec3 world = w.xyz / w.w;
  if (depth >= 1.0) {
    oColor = vec4(0.0, 0.0, 0.0, 1.0);
    return;
  }

  vec4 ls = frame.light_view_proj * vec4(world, 1.0);
  vec3 p = ls.xyz / ls.w * 0.5 + 0.5;
  float lit = 1.0;
  if (all(greaterThanEqual(p, vec3(0.0))) && all(lessThanEqual(p, vec3(1.0)))) {
    lit = texture(uShadowMap, vec3(p.xy, p.z - frame.shadow_params.x));
  }
  oColor = vec4(mix(vec3(0.05, 0.08, 0.3), vec3(1.0), lit), 1.0);
}
