#version 450 core
// Bakes one face of the sky cubemap from the four sky images.
//
// The two nebula layers are equirectangular panoramas of the whole sky (the
// galaxy's band along their equator, its core at their centre): each cube
// texel looks its direction up in them after a fixed turn that lays the band
// across the game's sky at a slant. One continuous picture, so the band, its
// dust lanes and its glowing clouds cross cube edges unbroken.
//
// The two star layers are square tiles that repeat both ways. They are laid
// onto the sphere by a projection along the nearest cube axis, neighbouring
// projections cross-fading near the cube edges. The projection sits halfway
// between the gnomonic one the cube face uses (one tile texel per face texel at
// the centre, but stretched threefold towards the corners) and the
// orthographic one (squashed there): its scale stays within about 15 % of
// round, so stars stay round. Every one of the six face regions cuts its stars
// into cells that each show a random window of the tile through a random
// mirror/quarter-turn, so no pattern repeats where the eye can compare it.
// Faint stars crowd where the band glows and thin out in its dust lanes.
//
// All sampling is at level 0 through textureLod: the cell and region cuts and
// the panorama's wrap make the coordinates jump, and implicit derivatives
// would pick tiny mip levels along every cut.

in vec2 vUv;
out vec4 oColor;

uniform sampler2D uSkyBg;       // band and dust, sRGB, 2:1 panorama
uniform sampler2D uSkyOverlay;  // glowing gas, straight alpha, 2:1 panorama
uniform sampler2D uStarsBig;    // bright stars, rgb = light, square tile
uniform sampler2D uStarsSmall;  // faint stars, rgb = light, square tile
uniform vec3 uForward;          // through the face centre
uniform vec3 uRight;            // where the face's s grows
uniform vec3 uUp;               // where the face's t grows (with gl_FragCoord.y)

// The largest finite value the R11F_G11F_B10F target stores.
const float kMaxStored = 64512.0;

// Sharper cross-fades keep star fields from doubling over a wide band.
const float kStarBlendPower = 32.0;
// A projection whose share is below this is not sampled at all (its
// coordinates grow without bound towards its own horizon).
const float kMinShare = 1.0e-3;

// Star cells, in projected units (a cube face spans about 2), and the half width of
// the cross-fade between two cells, as a fraction of a cell.
const float kStarCell = 0.75;
const float kStarCellBand = 0.08;

// Layer gains: the panoramas use the whole 8-bit range for precision in the
// dark, and the sky must stay the darkest thing in a frame, its clouds
// subdued behind the play.
const float kNebulaGain = 0.12;
const float kSmallStarGain = 1.1;
const float kBigStarGain = 1.0;

// Panorama frame -> sky: columns are where the panorama's x, y (band pole)
// and z (away from the core) axes point in the sky. An orthonormal turn that
// slants the band across the views the game mostly shows.
const mat3 kBandTurn = mat3(vec3(0.8660254, 0.4330127, -0.25), vec3(-0.5, 0.75, -0.4330127),
                            vec3(0.0, 0.5, 0.8660254));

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

// The panoramas' texel for sky direction d (unit length).
vec2 panorama_uv(vec3 d, vec2 size) {
  const vec3 p = transpose(kBandTurn) * d;
  const float u = atan(p.x, -p.z) * (0.5 / 3.14159265) + 0.5;
  // Rows are loaded bottom-up: t = 1 is the first row, looking up. The pole
  // rows are kept half a texel clear of the edge, where the vertical repeat
  // would blend the two poles together.
  const float t = clamp(0.5 + asin(clamp(p.y, -1.0, 1.0)) / 3.14159265, 0.5 / size.y, 1.0 - 0.5 / size.y);
  return vec2(u, t);
}

vec3 nebula(vec3 d, out float band) {
  const vec3 bg = textureLod(uSkyBg, panorama_uv(d, vec2(textureSize(uSkyBg, 0))), 0.0).rgb;
  const vec4 gas = textureLod(uSkyOverlay, panorama_uv(d, vec2(textureSize(uSkyOverlay, 0))), 0.0);
  band = dot(bg, vec3(0.2126, 0.7152, 0.0722));
  return bg * (1.0 - gas.a) + gas.rgb * gas.a;
}

// Star light of one layer: the 2x2 cells around g, each with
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
      sum += w * s.rgb;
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

  vec3 ws = pow(ad, vec3(kStarBlendPower));
  ws /= ws.x + ws.y + ws.z;

  float band;
  const vec3 nebula_light = nebula(d, band);

  vec3 big = vec3(0.0);
  vec3 small = vec3(0.0);
  float star_w2 = 0.0;
  for (int k = 0; k < 3; ++k) {
    if (ws[k] < kMinShare) continue;
    uint region;
    const vec2 g = face_coords(d, k, region);
    big += ws[k] * star_cells(uStarsBig, g, region, 0u);
    small += ws[k] * star_cells(uStarsSmall, g, region, 1u);
    star_w2 += ws[k] * ws[k];
  }
  const float star_norm = inversesqrt(max(star_w2, 1.0e-8));
  // Many more faint stars show along the band than out of it.
  const float crowd = mix(0.6, 1.6, smoothstep(0.01, 0.3, band));
  vec3 c = max(nebula_light, vec3(0.0)) * kNebulaGain +
           (small * (kSmallStarGain * crowd) + big * kBigStarGain) * star_norm;

  // The target stores no negatives and nothing past its largest finite value;
  // a NaN would spread through every mip level built from it.
  if (any(isnan(c)) || any(isinf(c))) c = vec3(0.0);
  oColor = vec4(clamp(c, vec3(0.0), vec3(kMaxStored)), 1.0);
}
