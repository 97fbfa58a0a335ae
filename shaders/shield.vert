#version 450 core
// The faceted shield around the planet. Each triangle of the shield mesh is
// one cell (the mesh is unshared: vertex 3k..3k+2 belong to cell k), so the
// cell's recent-visit glow is worked out once per vertex.
// #include "common/frame.glsl"

layout(location = 0) in vec3 aPosition;
layout(location = 1) in vec3 aNormal;
layout(location = 2) in vec2 aUv;

uniform mat4 uModel;
uniform mat3 uNormalMat;
uniform int uActiveCount;
uniform int uActiveIds[24];
uniform vec4 uActiveCells[24];  // (planet-frame direction, visit time)

out vec3 vWorldPos;
out vec3 vWorldNormal;
out vec3 vPlanetDir;
out vec3 vBary;
flat out float vCellGlow;

// How long a visited cell keeps glowing, in seconds.
const float kCellMemory = 2.5;

void main() {
  const vec4 world = uModel * vec4(aPosition, 1.0);
  vWorldPos = world.xyz;
  vWorldNormal = uNormalMat * aNormal;
  vPlanetDir = aPosition;
  // The mesh gives the corners uv (1, 0), (0, 1), (0, 0): with the third
  // weight they are the barycentric coordinates, 0 on the opposite edge.
  vBary = vec3(aUv, 1.0 - aUv.x - aUv.y);

  const int cell = gl_VertexID / 3;
  const int count = clamp(uActiveCount, 0, 24);
  float glow = 0.0;
  for (int i = 0; i < count; ++i) {
    if (uActiveIds[i] == cell) {
      const float age = max(frame.time - uActiveCells[i].w, 0.0);
      glow = max(glow, 1.0 - clamp(age / kCellMemory, 0.0, 1.0));
    }
  }
  vCellGlow = glow * glow;
  gl_Position = frame.view_proj * world;
}
