#version 450 core
// One asteroid body or lobe from its bucket mesh and the instance the
// assembly wrote: wounds are carved into the mesh here, so the crater rims
// catch the sun.
// #include "common/frame.glsl"

layout(location = 0) in vec3 aPos;
layout(location = 1) in vec3 aNormal;
layout(location = 2) in float aCut;
layout(location = 3) in vec4 iAxis0;   // xyz world column 0 times scale, w heat
layout(location = 4) in vec4 iAxis1;   // w seed
layout(location = 5) in vec4 iAxis2;   // w 1 for a cut piece
layout(location = 6) in vec4 iCentre;  // w material
layout(location = 7) in vec4 iLook;    // tint, wound count, flash, shield
layout(location = 8) in vec4 iWound0;  // unit direction, angular radius
layout(location = 9) in vec4 iWound1;
layout(location = 10) in vec4 iWound2;
layout(location = 11) in vec4 iWound3;
layout(location = 12) in vec4 iDepths;
layout(location = 13) in vec4 iFresh;

out vec3 vWorldPos;
out vec3 vNormal;
out vec3 vObjPos;
flat out vec4 vLook;
flat out vec3 vMaterialHeatSeed;
out float vCut;
flat out vec4 vWounds[4];
flat out vec4 vWoundDepths;
flat out vec4 vWoundFresh;

// How far inside a wound a direction lies: 1 at its centre, 0 at its rim.
float wound_weight(vec3 dir, vec4 w) {
  if (w.w <= 0.0) return 0.0;
  float ang = acos(clamp(dot(dir, w.xyz), -1.0, 1.0));
  return clamp(1.0 - ang / w.w, 0.0, 1.0);
}

void main() {
  vec3 pos = aPos;
  vec3 nrm = aNormal;
  int count = int(iLook.y + 0.5);
  float len = length(pos);
  if (aCut < 0.5 && count > 0 && len > 1e-5) {
    vec3 dir = pos / len;
    vec4 wounds[4] = vec4[4](iWound0, iWound1, iWound2, iWound3);
    float depth = 0.0;
    vec3 pull = vec3(0.0);
    for (int k = 0; k < 4; ++k) {
      if (k >= count) break;
      float w = wound_weight(dir, wounds[k]);
      // A bowl: steep walls, flat floor.
      float bowl = smoothstep(0.0, 0.65, w);
      depth = max(depth, bowl * iDepths[k]);
      // The walls slope down toward the wound's centre.
      vec3 toward = wounds[k].xyz - dir * dot(wounds[k].xyz, dir);
      float tl = length(toward);
      if (tl > 1e-5) pull += toward / tl * (4.0 * bowl * (1.0 - bowl)) * min(iDepths[k] / 0.1, 1.5);
    }
    pos = dir * max(len - depth, 0.2 * len);
    // Tilt the normal on the walls so the craters shade.
    if (depth > 0.0) nrm = normalize(nrm + 0.7 * pull);
  }
  mat3 m = mat3(iAxis0.xyz, iAxis1.xyz, iAxis2.xyz);
  vec3 world = iCentre.xyz + m * pos;
  vWorldPos = world;
  // m is a rotation times a uniform scale, so it turns normals as it turns points.
  vNormal = normalize(m * nrm);
  vObjPos = pos;
  vLook = iLook;
  vMaterialHeatSeed = vec3(iCentre.w, iAxis0.w, iAxis1.w);
  vCut = aCut;
  int n = clamp(count, 0, 4);
  vWounds[0] = n > 0 ? iWound0 : vec4(0.0);
  vWounds[1] = n > 1 ? iWound1 : vec4(0.0);
  vWounds[2] = n > 2 ? iWound2 : vec4(0.0);
  vWounds[3] = n > 3 ? iWound3 : vec4(0.0);
  vWoundDepths = iDepths;
  vWoundFresh = iFresh;
  gl_Position = frame.view_proj * vec4(world, 1.0);
}
