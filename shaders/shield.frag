#version 450 core
// The shield: a trace of a veil that glows at its rim, thin lines along
// the cell edges, the cells the ship crossed lit up and fading, and a warm
// pulse as danger rises. Drawn additively on both faces with culling off, so
// the far half is dropped here: seen from outside, it would lay a second,
// brighter veil over the first.
// #include "common/frame.glsl"

in vec3 vWorldPos;
in vec3 vWorldNormal;
in vec3 vPlanetDir;
in vec3 vBary;
flat in float vCellGlow;

uniform vec3 uColor;       // calm blue .. danger red
uniform float uThickness;  // cell edge lines, in pixels
uniform float uDanger;     // 0..1
uniform int uActiveCount;
uniform vec4 uActiveCells[24];  // (planet-frame direction, visit time)

out vec4 oColor;

const float kCellMemory = 2.5;
// About two cells across: the soft halo that trails the ship's path.
const float kTrailCos = 0.985;

void main() {
  const vec3 to_eye = frame.eye - vWorldPos;
  const float radius2 = dot(vWorldPos, vWorldPos);
  const bool camera_outside = dot(frame.eye, frame.eye) > radius2;
  if (camera_outside && dot(vWorldPos, to_eye) < 0.0) discard;

  // The cell's own flat normal: the rim light steps from facet to facet.
  const vec3 n = normalize(vWorldNormal);
  const vec3 v = normalize(to_eye);
  const float facing = clamp(abs(dot(n, v)), 0.0, 1.0);
  const float rim = pow(1.0 - facing, 3.0);

  // Distance to the nearest cell edge in pixels, from the barycentrics'
  // screen-space rate of change.
  const vec3 px = vBary / max(fwidth(vBary), vec3(1.0e-6));
  const float edge_px = min(px.x, min(px.y, px.z));
  const float half_width = max(uThickness, 0.0) * 0.5;
  const float line = 1.0 - smoothstep(half_width, half_width + 1.0, edge_px);

  const float danger = clamp(uDanger, 0.0, 1.0);
  const float pulse = 0.5 + 0.5 * sin(frame.time * mix(2.0, 7.0, danger));

  // A halo around each recently crossed cell.
  const vec3 dir = normalize(vPlanetDir);
  float trail = 0.0;
  const int count = clamp(uActiveCount, 0, 24);
  for (int i = 0; i < count; ++i) {
    const float age = max(frame.time - uActiveCells[i].w, 0.0);
    const float fade = 1.0 - clamp(age / kCellMemory, 0.0, 1.0);
    const float near_cell = smoothstep(kTrailCos, 1.0, dot(dir, uActiveCells[i].xyz));
    trail = max(trail, near_cell * fade);
  }

  // The shield lies between the camera and the planet all the time: its
  // fill stays a trace, a glow only where the sphere turns edge-on, or the
  // day side and the coasts drown in milky blue. Its lines, the cells just
  // crossed and danger carry the shape.
  const float edge_on = rim * rim;
  const float veil = 0.0012 + 0.03 * edge_on;
  const float grid = line * (0.012 + 0.06 * rim) * (1.0 + danger * (0.4 + 1.2 * pulse));
  const float lit_cells = vCellGlow * (0.14 + 0.8 * line) + trail * 0.1;
  const float danger_glow = danger * pulse * 0.05 * (0.2 + rim);
  vec3 c = uColor * (veil + grid + lit_cells + danger_glow);
  if (any(isnan(c))) c = vec3(0.0);
  oColor = vec4(max(c, vec3(0.0)), 1.0);
}
