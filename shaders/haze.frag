#version 450 core
// The atmosphere seen from outside. Each pixel of the haze sphere's near face
// follows its view ray through the shell between the planet's surface and the
// haze radius: the longer the path through the air, the brighter the glow, so
// it is faint over the middle of the disc and strongest just outside the
// limb. Colour runs from the inner to the outer tint with height, the night
// side keeps only a trace, and the cells the ship crossed recently brighten
// the air above them. Additive; the far face is dropped, as the ray already
// accounts for the whole path.
// #include "common/frame.glsl"
// #include "common/lights.glsl"

in vec3 vWorldPos;

uniform vec3 uInnerColor;
uniform vec3 uOuterColor;
uniform float uPower;                // shapes the rise of the glow towards the limb
uniform float uPlanetRadius;
uniform float uAtmoRadius;
uniform float uIntensity;
uniform float uBloomBoost;           // extra light in a thin band at the limb...
uniform float uBloomConcentration;   // ...and how tightly it hugs the limb
uniform int uActiveCount;
uniform vec4 uActiveCellsWorld[24];  // (render-space direction, visit time)

out vec4 oColor;

const float kCellMemory = 2.5;

void main() {
  const vec3 eye = frame.eye;
  const vec3 to_frag = vWorldPos - eye;
  if (dot(vWorldPos, -to_frag) < 0.0) discard;  // far face
  const float ray_len = length(to_frag);
  if (ray_len < 1.0e-6) discard;
  const vec3 rd = to_frag / ray_len;

  const float rp = max(uPlanetRadius, 1.0e-3);
  const float ra = max(uAtmoRadius, rp + 1.0e-3);
  // Closest approach of the ray to the planet's centre.
  const float t_mid = -dot(eye, rd);
  const float h = length(eye + rd * t_mid);
  const float half_air = sqrt(max(ra * ra - h * h, 0.0));
  float path;
  vec3 lowest;  // the deepest point of the path: the ground it hits, or its closest approach
  if (h < rp) {
    const float half_ground = sqrt(max(rp * rp - h * h, 0.0));
    path = half_air - half_ground;
    lowest = eye + rd * (t_mid - half_ground);
  } else {
    path = 2.0 * half_air;
    lowest = eye + rd * t_mid;
  }
  // The longest path is the one that grazes the ground.
  const float max_path = 2.0 * sqrt(ra * ra - rp * rp);
  const float depth = clamp(path / max_path, 0.0, 1.0);
  const float glow = pow(depth, max(uPower, 1.0e-3));
  const float height = clamp((max(h, rp) - rp) / (ra - rp), 0.0, 1.0);

  const vec3 up = normalize(lowest);
  // Unlit, the air shows its own colour all round, without day and night.
  const float day = lighting_unlit() ? 1.0 : smoothstep(-0.3, 0.45, dot(up, frame.sun_dir));
  vec3 color = mix(uInnerColor, uOuterColor, height);

  const float limb = uBloomBoost * pow(depth, max(uBloomConcentration, 1.0e-3) * 4.0);
  float light = glow * uIntensity + limb;

  float trail = 0.0;
  const int count = clamp(uActiveCount, 0, 24);
  for (int i = 0; i < count; ++i) {
    const float age = max(frame.time - uActiveCellsWorld[i].w, 0.0);
    const float fade = 1.0 - clamp(age / kCellMemory, 0.0, 1.0);
    trail = max(trail, smoothstep(0.97, 1.0, dot(up, uActiveCellsWorld[i].xyz)) * fade);
  }
  light *= 0.06 + 0.94 * day;
  light += trail * 0.25 * glow;

  vec3 c = color * light;
  if (any(isnan(c)) || any(isinf(c))) c = vec3(0.0);
  oColor = vec4(max(c, vec3(0.0)), 1.0);
}
