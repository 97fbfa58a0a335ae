// Looks of the generated planet surface that can be measured on the face
// images: the deep ocean has depth and colour variation, coasts differ from
// one another, and the polar ice has a hard edge and visible structure.

#include <array>
#include <cmath>
#include <cstdint>
#include <map>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "shaders/planet_channels.glsl"
#include "tools/texgen/gen_planet.h"
#include "tools/texgen/image.h"

namespace zelvo {
namespace {

double luminance(const float* rgb) { return static_cast<double>(0.2126f * rgb[0] + 0.7152f * rgb[1] + 0.0722f * rgb[2]); }

struct Spread {
  double n = 0.0, sum = 0.0, sum2 = 0.0;
  void add(double v) { n += 1.0, sum += v, sum2 += v * v; }
  double mean() const { return sum / n; }
  // Standard deviation over the mean.
  double cv() const { return std::sqrt(std::max(0.0, sum2 / n - mean() * mean())) / mean(); }
};

// Faces are generated once for the whole suite: every face at a reduced size
// for the ocean and coast figures, the two polar faces at a size where single
// floes span several texels for the ice edge.
class PlanetSurface : public ::testing::Test {
 protected:
  static constexpr int kDetail = 256;
  static constexpr int kPolarDetail = 512;

  static void SetUpTestSuite() {
    const bake::PlanetParams params = bake::make_planet_params();
    std::vector<std::thread> workers;
    for (int f = 0; f < 6; ++f)
      workers.emplace_back([&params, f] { faces_[f] = bake::generate_planet_face(params, f, kDetail); });
    for (int p = 0; p < 2; ++p)
      workers.emplace_back([&params, p] { polar_[p] = bake::generate_planet_face(params, 2 + p, kPolarDetail); });
    for (std::thread& t : workers) t.join();
  }
  static void TearDownTestSuite() {
    faces_ = {};
    polar_ = {};
  }

  static bool open_water(const bake::PlanetFace& f, int x, int y) { return f.spec_mask.at(x, y)[0] > 0.99f; }
  static bool dry_land(const bake::PlanetFace& f, int x, int y) {
    return f.spec_mask.at(x, y)[0] < 0.01f && f.water.at(x, y)[PLANET_WATER_SEA_ICE] < 0.01f;
  }

  static inline std::array<bake::PlanetFace, 6> faces_;
  static inline std::array<bake::PlanetFace, 2> polar_;
};

TEST_F(PlanetSurface, DeepOceanHasDepthAndColourVariation) {
  // A depth blend that saturates paints about half the ocean in one colour
  // and one depth value.
  std::map<std::uint32_t, int> colours;
  double water = 0.0, saturated = 0.0;
  Spread shallow, deep;
  for (const bake::PlanetFace& f : faces_) {
    for (int y = 0; y < f.albedo.height; ++y) {
      for (int x = 0; x < f.albedo.width; ++x) {
        if (!open_water(f, x, y)) continue;
        const float* a = f.albedo.at(x, y);
        const float depth = f.water.at(x, y)[PLANET_WATER_DEPTH];
        ++colours[static_cast<std::uint32_t>(bake::srgb8(a[0])) << 16 |
                  static_cast<std::uint32_t>(bake::srgb8(a[1])) << 8 | bake::srgb8(a[2])];
        water += 1.0;
        if (depth > 0.9f) saturated += 1.0;
        if (depth < 0.3f) shallow.add(luminance(a));
        if (depth > 0.5f) deep.add(luminance(a));
      }
    }
  }
  ASSERT_GT(water, 10000.0);
  int most = 0;
  for (const auto& [colour, count] : colours) most = std::max(most, count);
  EXPECT_LT(most / water, 0.08) << "share of the most common open-water colour";
  EXPECT_LT(saturated / water, 0.1) << "share of open water at the deepest depth";
  // The water map and the colour agree: deep water is darker than the shelves.
  EXPECT_LT(deep.mean(), shallow.mean() * 0.5);
}

TEST_F(PlanetSurface, CoastsDifferFromOneAnother) {
  // The same shelf colour along every coast draws the same bright halo round
  // each island: the water touching land would all have one brightness.
  Spread coastal;
  for (const bake::PlanetFace& f : faces_) {
    for (int y = 1; y + 1 < f.albedo.height; ++y) {
      for (int x = 1; x + 1 < f.albedo.width; ++x) {
        if (!open_water(f, x, y)) continue;
        if (dry_land(f, x - 1, y) || dry_land(f, x + 1, y) || dry_land(f, x, y - 1) || dry_land(f, x, y + 1))
          coastal.add(luminance(f.albedo.at(x, y)));
      }
    }
  }
  ASSERT_GT(coastal.n, 300.0);
  EXPECT_GT(coastal.cv(), 0.4) << "brightness spread of the water along the coasts";
}

TEST_F(PlanetSurface, PolarIceHasAHardEdgeAndStructure) {
  // A soft edge ramps the ice cover over many texels; a hard one goes from
  // open water to full cover within a couple of texels, so partly covered
  // texels sit next to both.
  double partial = 0.0, hard = 0.0;
  Spread full_ice;
  for (const bake::PlanetFace& f : polar_) {
    const int n = f.water.width;
    for (int y = 2; y + 2 < n; ++y) {
      for (int x = 2; x + 2 < n; ++x) {
        const float ice = f.water.at(x, y)[PLANET_WATER_SEA_ICE];
        if (ice > 0.98f) full_ice.add(luminance(f.albedo.at(x, y)));
        if (ice <= 0.1f || ice >= 0.9f) continue;
        bool covered = false, clear = false;
        for (int dy = -2; dy <= 2; ++dy) {
          for (int dx = -2; dx <= 2; ++dx) {
            const float v = f.water.at(x + dx, y + dy)[PLANET_WATER_SEA_ICE];
            covered = covered || v >= 0.9f;
            clear = clear || v <= 0.1f;
          }
        }
        partial += 1.0;
        if (covered && clear) hard += 1.0;
      }
    }
  }
  ASSERT_GT(partial, 500.0) << "the polar faces hold sea ice";
  EXPECT_GT(hard / partial, 0.6) << "share of partly covered texels between clear water and full cover";
  // Floes, ridges and tints: flat white ice reads as cloud.
  ASSERT_GT(full_ice.n, 1000.0);
  EXPECT_GT(full_ice.cv(), 0.08) << "brightness spread over the pack ice";
}

}  // namespace
}  // namespace zelvo
