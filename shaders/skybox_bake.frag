#version 450 core
// Bakes one face of the sky cubemap from the four flat sky images.
//
// The flat images repeat in both directions. Each is laid onto the sphere by
// a projection along the nearest cube axis, and neighbouring projections
// cross-fade near the cube edges. The projection sits halfway between the
// gnomonic one the cube face uses (one image texel per face texel at the
// centre, but stretched threefold towards the corners) and the orthographic
// one (squashed there): its scale stays within about 15 % of round, so stars
// stay round and clouds do not streak towards the corners. Every one of the six face regions sees the images through its own
// offset and mirror/quarter-turn, and the star layers are further cut into
// cells that each show a random window of the star tile, so no pattern repeats
// where the eye can compare it.
//
// All sampling is at level 0 through textureLod: the cell and region cuts make
// the coordinates jump, and implicit derivatives would pick tiny mip levels
// along every cut.

in vec2 vUv;
out vec4 oColor;

uniform sampler2D uSkyBg;       // deep blue nebula, sRGB, 2:1, repeats
uniform sampler2D uSkyOverlay;  // aqua-pink gas, straight alpha, 2:1, repeats
uniform sampler2D uStarsBig;    // bright stars with spikes, straight alpha, square tile
uniform sampler2D uStarsSmall;  // faint star dust, straight alpha, square tile
uniform vec3 uForward;          // through the face centre
uniform vec3 uRight;            // where the face's s grows
uniform vec3 uUp;               // where the face's t grows (with gl_FragCoord.y)

// The largest finite value the R11F_G11F_B10F target stores.
const float kMaxStored = 64512.0;

// Sharper cross-fades keep star fields from doubling over a wide band; the
// nebula blends more softly so its cloud shapes change gradually.
const float kNebulaBlendPower = 6.0;
const float kStarBlendPower = 32.0;
// A projection whose share is below this is not sampled at all (its
// coordinates grow without bound towards its own horizon).
const float kMinShare = 1.0e-3;

// Star cells, in projected units (a cube face spans about 2), and the half width of
// the cross-fade between two cells, as a fraction of a cell.
const float kStarCell = 0.75;
const float kStarCellBand = 0.08;
const float kStarCrispness = 1.6;

// Layer gains over the images as they were tuned: the sky must stay the
// darkest thing in a frame, its clouds subdued behind the play.
const float kNebulaGain = 0.6;
const float kSmallStarGain = 0.55;
const float kBigStarGain = 1.0;

uint hash_u(uint x) {
  x ^= x >> 16;
  x *= 0x7feb352du;
  x ^= x >> 15;
  x *= 0x846ca68bu;
  x ^= x >> 16;
  return x;
}

uint hash3(uint a, uint b, uint c) { return hash_u(a ^ hash_u(b ^ hash_u(c + 0x9e3779b9u))); }

vec2 rand2(uint h) {
  return vec2(hash_u(h ^ 0x68e31da4u), hash_u(h ^ 0xb5297a4du)) * (1.0 / 4294967296.0);
}

// One of the eight mirror/quarter-turn images of p. Quarter turns keep the
// big stars' spikes on the image axes.
vec2 dihedral(vec2 p, uint k) {
  if ((k & 1u) != 0u) p.x = -p.x;
  if ((k & 2u) != 0u) p = p.yx;
  if ((k & 4u) != 0u) p.y = -p.y;
  return p;
}

// The background under the gas, composed as the images were tuned:
// bg * (1 - a) + gas * a * 0.5.
vec3 compose_nebula(vec3 bg, vec4 gas) { return bg * (1.0 - gas.a) + gas.rgb * gas.a * 0.5; }

vec3 nebula(vec2 g, uint region) {
  const uint h = hash3(region, 11u, 0u);
  const vec2 p = dihedral(g, h & 7u);
  // A face covers half the background's width and its whole height (1024
  // texels each way); the gas is drawn a little larger.
  const vec3 bg = textureLod(uSkyBg, p * vec2(0.25, 0.5) + rand2(h), 0.0).rgb;
  const vec4 gas = textureLod(uSkyOverlay, p * vec2(0.2, 0.4) + rand2(h ^ 0x5bd1e995u), 0.0);
  return compose_nebula(bg, gas);
}

// Premultiplied star light of one layer: the 2x2 cells around g, each with
// its own window into the tile, cross-faded at the cell borders. The fade
// keeps the sum's spread (divides by the weights' length, not their sum), so
// stars in a border band dim to about 0.7 instead of 0.5.
vec3 star_cells(sampler2D tile, vec2 g, uint region, uint layer) {
  const vec2 q = g / kStarCell - 0.5;
  const vec2 c0 = floor(q);
  const vec2 f = smoothstep(vec2(0.5 - kStarCellBand), vec2(0.5 + kStarCellBand), q - c0);
  vec3 sum = vec3(0.0);
  float w2 = 0.0;
  for (int j = 0; j < 2; ++j) {
    for (int i = 0; i < 2; ++i) {
      const float w = (i == 0 ? 1.0 - f.x : f.x) * (j == 0 ? 1.0 - f.y : f.y);
      if (w < 1.0e-4) continue;
      const ivec2 cell = ivec2(c0) + ivec2(i, j);
      const uint h = hash3(uint(cell.x), uint(cell.y), region * 8u + layer);
      // One face spans one tile: star texels land one to one on face texels.
      const vec4 s = textureLod(tile, dihedral(g * 0.5, h & 7u) + rand2(h), 0.0);
      // Raising the coverage narrows each star's glow without dimming its
      // core: crisper points where the sky is magnified on screen.
      sum += w * s.rgb * pow(s.a, kStarCrispness);
      w2 += w * w;
    }
  }
  return w2 > 0.0 ? sum * inversesqrt(w2) : vec3(0.0);
}

// The coordinates of d in the projection along axis k (which must not be
// perpendicular to d) and the id of that face's region (0..5).
vec2 face_coords(vec3 d, int k, out uint region) {
  const float a = d[k];
  region = uint(k) * 2u + (a < 0.0 ? 1u : 0u);
  const vec2 uv = k == 0 ? d.zy : (k == 1 ? d.xz : d.xy);
  return uv * inversesqrt(abs(a));
}

void main() {
  const vec2 st = vUv * 2.0 - 1.0;
  const vec3 d = normalize(uForward + st.x * uRight + st.y * uUp);
  const vec3 ad = abs(d);

  vec3 wn = pow(ad, vec3(kNebulaBlendPower));
  wn /= wn.x + wn.y + wn.z;
  vec3 ws = pow(ad, vec3(kStarBlendPower));
  ws /= ws.x + ws.y + ws.z;

  // The images' average (their last mip level): the cross-fade of two
  // nebula views keeps its contrast by fading their deviations from it.
  const vec3 mean_nebula = compose_nebula(textureLod(uSkyBg, vec2(0.5), 16.0).rgb,
                                          textureLod(uSkyOverlay, vec2(0.5), 16.0));

  vec3 neb = vec3(0.0);
  float neb_w2 = 0.0;
  vec3 big = vec3(0.0);
  vec3 small = vec3(0.0);
  float star_w2 = 0.0;
  for (int k = 0; k < 3; ++k) {
    if (max(wn[k], ws[k]) < kMinShare) continue;
    uint region;
    const vec2 g = face_coords(d, k, region);
    if (wn[k] >= kMinShare) {
      neb += wn[k] * (nebula(g, region) - mean_nebula);
      neb_w2 += wn[k] * wn[k];
    }
    if (ws[k] >= kMinShare) {
      big += ws[k] * star_cells(uStarsBig, g, region, 0u);
      small += ws[k] * star_cells(uStarsSmall, g, region, 1u);
      star_w2 += ws[k] * ws[k];
    }
  }
  const vec3 nebula_light = mean_nebula + neb * inversesqrt(max(neb_w2, 1.0e-8));
  const float star_norm = inversesqrt(max(star_w2, 1.0e-8));
  vec3 c = max(nebula_light, vec3(0.0)) * kNebulaGain + (small * kSmallStarGain + big * kBigStarGain) * star_norm;

  // The target stores no negatives and nothing past its largest finite value;
  // a NaN would spread through every mip level built from it.
  if (any(isnan(c)) || any(isinf(c))) c = vec3(0.0);
  oColor = vec4(clamp(c, vec3(0.0), vec3(kMaxStored)), 1.0);
}
