/*
 * Turns the baked images into PNG pictures that can be judged by eye. write_contact_sheets creates
 * the directory, then runs four independent painters, which share no state and read only the
 * inputs. Each painter fills a three-channel linear sheet, which encode_png converts to sRGB and
 * write_file stores. The globe is the one that goes from directions to texels: it turns each pixel
 * into a planet direction, lookup finds the cube face and position, and cube_sample reads the maps
 * there.
 */
#include "tools/texgen/contact_sheet.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <stdexcept>
#include <string>

#include "tools/texgen/gen_flat.h"
#include "tools/texgen/gen_planet.h"
#include "tools/texgen/texgen.h"

namespace zelvo::bake {

namespace {

using noise::V3;

// Replaces an existing file. A failed open leaves the stream in a failed state and the write then
// fails too, so the single check after it catches both and throws.
void write_file(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes) {
  std::ofstream f(path, std::ios::binary);
  f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  if (!f) throw std::runtime_error("cannot write contact sheet " + path.string());
}

// Nearest-texel sample with the image shrunk to `size` by point sampling.
const float* sample_scaled(const ImageF& img, int x, int y, int size) {
  // Integer scaling picks the source texel: with width 1024 and size 256, x = 255 reads column
  // 1020. The min only matters if x reaches size.
  const int sx = std::min(img.width - 1, x * img.width / size);
  const int sy = std::min(img.height - 1, y * img.height / size);
  return img.at(sx, sy);
}

// How a cubemap's channels are shown as linear rgb.
void display(int map, const float* p, float out[3]) {
  // The case numbers are positions in kPlanetCubemaps, so reordering that table means changing
  // them too. Albedo and lights are already linear. The data maps pass through srgb_to_linear
  // first, which cancels the sRGB encoding of the PNG, so a stored 0.5 appears as mid-grey 0.5 in
  // the file.
  switch (map) {
    case 0:  // albedo
      out[0] = p[0], out[1] = p[1], out[2] = p[2];
      break;
    case 3:  // water material: depth, turbidity, roughness
      out[0] = srgb_to_linear(p[0]), out[1] = srgb_to_linear(p[1]), out[2] = srgb_to_linear(p[2]);
      break;
    case 4:  // normal
      // The normal map has only two channels, so blue is a constant and p[2] must not be read.
      out[0] = srgb_to_linear(p[0]), out[1] = srgb_to_linear(p[1]), out[2] = srgb_to_linear(0.5f);
      break;
    case 6:  // night lights
      out[0] = p[0] * p[3], out[1] = p[1] * p[3], out[2] = p[2] * p[3];
      break;
    default:  // scalar maps as grey
      out[0] = out[1] = out[2] = srgb_to_linear(p[0]);
      break;
  }
}

void cube_cross(const std::filesystem::path& dir, int map, const std::array<ImageF, 6>& faces) {
  // Face 0 sets the cell size for all six faces; larger faces are shrunk to 256 and smaller ones
  // keep their size.
  const int fs = std::min(256, faces[0].width);
  // Columns/rows of the faces in the usual cross: +Y above, -Y below -X +Z +X -Z.
  const int cell[6][2] = {{2, 1}, {0, 1}, {1, 0}, {1, 2}, {1, 1}, {3, 1}};
  ImageF sheet(fs * 4, fs * 3, 3);
  for (int f = 0; f < 6; ++f) {
    for (int y = 0; y < fs; ++y) {
      for (int x = 0; x < fs; ++x) {
        float c[3];
        display(map, sample_scaled(faces[f], x, y, fs), c);
        float* d = sheet.at(cell[f][0] * fs + x, cell[f][1] * fs + y);
        d[0] = c[0], d[1] = c[1], d[2] = c[2];
      }
    }
  }
  std::string name = kPlanetCubemaps[map].name;
  std::replace(name.begin(), name.end(), '.', '_');
  // The first six characters of the map name are dropped, and a name shorter than that makes
  // substr throw.
  write_file(dir / ("planet_" + name.substr(6) + ".png"), encode_png(sheet, false));
}

struct CubeLookup {
  int face;
  float s, t;
};

// Finds the face by the largest component, with ties going to x, then y. Dividing by the forward
// component cancels the length of d, so it need not be normalized, only nonzero. For example,
// (0.8, 0, -0.6) lands on face 0 with s = 0.6 / 0.8 = 0.75 and t = 0.
CubeLookup lookup(V3 d) {
  const float ax = std::fabs(d.x), ay = std::fabs(d.y), az = std::fabs(d.z);
  int face = 0;
  if (ax >= ay && ax >= az) face = d.x > 0 ? 0 : 1;
  else if (ay >= az) face = d.y > 0 ? 2 : 3;
  else face = d.z > 0 ? 4 : 5;
  // Invert cube_dir through its basis: s and t are the right/up components
  // over the forward component.
  const V3 f = cube_dir(face, 0.0f, 0.0f);
  // cube_dir(face, 1, 0) is the normalized sum of two perpendicular unit vectors, so multiplying
  // by the square root of 2 and subtracting f leaves the right vector exactly.
  const V3 r = cube_dir(face, 1.0f, 0.0f) * std::sqrt(2.0f) - f;
  const V3 u = cube_dir(face, 0.0f, 1.0f) * std::sqrt(2.0f) - f;
  const float fd = noise::dot(d, f);
  return {face, noise::dot(d, r) / fd, noise::dot(d, u) / fd};
}

const float* cube_sample(const std::array<ImageF, 6>& faces, const CubeLookup& l) {
  const ImageF& img = faces[l.face];
  // Maps s from -1..1 to a column: 0.75 in a 512-wide face gives 448. At s = 1 the product equals
  // the width, one past the end, hence the clamp. Each map scales by its own size, so one lookup
  // serves maps of different resolutions.
  const int x = std::clamp(static_cast<int>((l.s + 1.0f) * 0.5f * static_cast<float>(img.width)), 0, img.width - 1);
  const int y = std::clamp(static_cast<int>((l.t + 1.0f) * 0.5f * static_cast<float>(img.height)), 0, img.height - 1);
  return img.at(x, y);
}

// A simple lit render of the planet: day side with sun glint and clouds,
// city lights on the night side, a thin blue rim.
void globe(const std::filesystem::path& dir, const ContactSheetInputs& in) {
  constexpr int kSize = 640;
  ImageF sheet(kSize * 2, kSize, 3);
  const float yaw[2] = {0.4f, 2.6f};
  for (int view = 0; view < 2; ++view) {
    const float cy = std::cos(yaw[view]), sy = std::sin(yaw[view]);
    const float tilt = 0.35f;
    // The sun is given in view space, so every normal it is compared with must be in view space
    // too. The second sun stands behind the planet to bring the night side into view.
    const V3 sun = noise::normalize(view == 0 ? V3{-0.6f, 0.35f, 0.75f} : V3{-1.0f, 0.2f, -0.35f});
    for (int py = 0; py < kSize; ++py) {
      for (int px = 0; px < kSize; ++px) {
        // The view is orthographic and spans -1.1 to 1.1, leaving a margin around the unit disc
        // for the rim.
        const float x = (static_cast<float>(px) + 0.5f) / kSize * 2.2f - 1.1f;
        const float y = 1.1f - (static_cast<float>(py) + 0.5f) / kSize * 2.2f;
        float* o = sheet.at(view * kSize + px, py);
        const float rr = x * x + y * y;
        if (rr >= 1.0f) {
          const float rim = std::exp(-(std::sqrt(rr) - 1.0f) * 30.0f) * 0.25f;
          o[0] = 0.3f * rim, o[1] = 0.55f * rim, o[2] = rim;
          continue;
        }
        const V3 nv{x, y, std::sqrt(1.0f - rr)};  // view space
        // View to planet frame: undo the tilt (about X), then the yaw (about Y).
        const V3 t1{nv.x, nv.y * std::cos(tilt) - nv.z * std::sin(tilt), nv.y * std::sin(tilt) + nv.z * std::cos(tilt)};
        const V3 d{t1.x * cy + t1.z * sy, t1.y, -t1.x * sy + t1.z * cy};
        const CubeLookup l = lookup(d);
        const float* alb = cube_sample(in.planet[0], l);
        const float* cl = cube_sample(in.planet[1], l);
        const float* spec = cube_sample(in.planet[2], l);
        const float* nm = cube_sample(in.planet[4], l);
        const float* night = cube_sample(in.planet[6], l);
        // Surface normal from the normal map, back into view space.
        V3 east{d.z, 0.0f, -d.x};
        const float el = std::sqrt(noise::dot(east, east));
        // This east/north frame must match the one generate_planet_face encodes normals in,
        // including the X axis fallback at the poles, where east has no length.
        east = el > 1e-4f ? east * (1.0f / el) : V3{1.0f, 0.0f, 0.0f};
        const V3 north = noise::cross(d, east);
        const float tx = nm[0] * 2.0f - 1.0f, ty = nm[1] * 2.0f - 1.0f;
        // Rebuilds the missing third component: tx = 0.6 with ty = 0 gives 0.8. The max keeps
        // rounding from putting a negative number under the root.
        const float up = std::sqrt(std::max(0.0f, 1.0f - tx * tx - ty * ty));
        const V3 np = noise::normalize(east * tx + north * ty + d * up);
        // Applies the inverse rotations in reverse order, yaw first and then tilt.
        const V3 ny{np.x * cy - np.z * sy, np.y, np.x * sy + np.z * cy};
        const V3 n{ny.x, ny.y * std::cos(tilt) + ny.z * std::sin(tilt), -ny.y * std::sin(tilt) + ny.z * std::cos(tilt)};
        const float lambert = std::max(0.0f, noise::dot(n, sun));
        // Uses the smooth sphere normal, so relief cannot switch city lights on: day is 0 below a
        // cosine of -0.05 and reaches 1 at 0.2.
        const float day = std::clamp(noise::dot(nv, sun) * 4.0f + 0.2f, 0.0f, 1.0f);
        const V3 h = noise::normalize(sun + V3{0.0f, 0.0f, 1.0f});
        const float glint = spec[0] * std::pow(std::max(0.0f, noise::dot(nv, h)), 60.0f) * 0.8f;
        float c[3];
        for (int k = 0; k < 3; ++k) c[k] = alb[k] * lambert * 1.1f + glint;
        const float cloud = cl[0];
        const float cl_lit = std::max(0.0f, noise::dot(nv, sun)) * 0.9f;
        // Clouds go over the ground after the glint is added, so they hide it as well.
        for (int k = 0; k < 3; ++k) c[k] = c[k] * (1.0f - cloud) + cl_lit * cloud;
        const float dark = 1.0f - day;
        // Lights are added after the clouds so that full cover still lets 30% through.
        for (int k = 0; k < 3; ++k) c[k] += night[k] * night[3] * dark * (1.0f - 0.7f * cloud) * 1.2f;
        const float fres = std::pow(1.0f - nv.z, 3.0f) * day;
        o[0] = c[0] + 0.10f * fres, o[1] = c[1] + 0.22f * fres, o[2] = c[2] + 0.45f * fres;
      }
    }
  }
  write_file(dir / "planet_globe.png", encode_png(sheet, false));
}

void sky(const std::filesystem::path& dir, const ContactSheetInputs& in) {
  // The nebula panorama on top, then each star tile once (tiling them here
  // would show a repeat the game never does).
  const ImageF& bg = in.sky_bg;
  const ImageF& ov = in.sky_overlay;
  const ImageF& sb = in.stars_big;
  const ImageF& ss = in.stars_small;
  ImageF sheet(std::max(bg.width, sb.width + ss.width), bg.height + std::max(sb.height, ss.height), 3);
  for (int y = 0; y < bg.height; ++y) {
    for (int x = 0; x < bg.width; ++x) {
      const float* b = bg.at(x, y);
      // The overlay may differ in size from the background, so its coordinates are rescaled.
      const float* o = ov.at(x * ov.width / bg.width, y * ov.height / bg.height);
      float* d = sheet.at(x, y);
      for (int k = 0; k < 3; ++k) d[k] = b[k] * (1.0f - o[3]) + o[k] * o[3];
    }
  }
  for (int t = 0; t < 2; ++t) {
    const ImageF& tile = t == 0 ? sb : ss;
    for (int y = 0; y < tile.height; ++y) {
      for (int x = 0; x < tile.width; ++x) {
        const float* s = tile.at(x, y);
        float* d = sheet.at(t * sb.width + x, bg.height + y);
        for (int k = 0; k < 3; ++k) d[k] = s[k];
      }
    }
  }
  write_file(dir / "sky.png", encode_png(sheet, false));
  // Shows the overlay alone, as it would look over black: four-channel texels are read and
  // three-channel ones written, with colour multiplied by coverage.
  write_file(dir / "sky_overlay_alpha.png", [&] {
    ImageF a(in.sky_overlay.width, in.sky_overlay.height, 3);
    for (std::size_t i = 0; i < a.px.size() / 3; ++i) {
      const float* s = in.sky_overlay.px.data() + i * 4;
      for (int k = 0; k < 3; ++k) a.px[i * 3 + k] = s[k] * s[3];
    }
    return encode_png(a, false);
  }());
}

void rocks(const std::filesystem::path& dir, const ContactSheetInputs& in) {
  const int ts = in.rocks[0].width;
  ImageF sheet(ts * 2 * 3, ts * 2, 3);
  for (int r = 0; r < 3; ++r) {
    for (int y = 0; y < ts * 2; ++y) {
      for (int x = 0; x < ts * 2; ++x) {
        // The modulo repeats each rock twice in both directions, so a seam would show in the
        // middle. The first rock sets the tile size, so the others must be at least as large.
        const float* s = in.rocks[r].at(x % ts, y % ts);
        float* d = sheet.at(r * ts * 2 + x, y);
        d[0] = s[0], d[1] = s[1], d[2] = s[2];
      }
    }
  }
  write_file(dir / "rocks.png", encode_png(sheet, false));
}

}  // namespace

void write_contact_sheets(const std::filesystem::path& dir, const ContactSheetInputs& in) {
  std::filesystem::create_directories(dir);
  for (int m = 0; m < 7; ++m) cube_cross(dir, m, in.planet[m]);
  globe(dir, in);
  sky(dir, in);
  rocks(dir, in);
}

}  // namespace zelvo::bake
