// The generated planet's night lights and cyclones, checked on the float
// images before compression.

#include <algorithm>
#include <cmath>
#include <vector>

#include <gtest/gtest.h>

#include "tools/texgen/gen_planet.h"

namespace zelvo {
namespace {

namespace noise = bake::noise;

// Angle in radians between two unit vectors. Rounding can push the dot product of nearly equal
// directions just past 1, where acos returns NaN, hence the clamp.
float angle_between(noise::V3 a, noise::V3 b) { return std::acos(std::clamp(noise::dot(a, b), -1.0f, 1.0f)); }

TEST(PlanetCyclones, TwoToFourStormsOfVariedSizeKeepWellApartInTheStormLatitudes) {
  const bake::PlanetParams params = bake::make_planet_params();
  const std::vector<bake::Storm>& storms = params.storms;
  ASSERT_GE(storms.size(), 2u);
  ASSERT_LE(storms.size(), 4u);
  float smallest = 10.0f, largest = 0.0f;
  for (std::size_t i = 0; i < storms.size(); ++i) {
    const bake::Storm& s = storms[i];
    smallest = std::min(smallest, s.radius);
    largest = std::max(largest, s.radius);
    // For a unit vector this is the angle from the y = 0 plane, in degrees. Taking the absolute
    // value lets one pair of limits serve both hemispheres.
    const float lat = std::asin(std::fabs(s.centre.y)) * 57.2958f;
    EXPECT_GT(lat, 8.0f) << "storm " << i;
    EXPECT_LT(lat, 45.0f) << "storm " << i;
    EXPECT_GT(s.eye, 0.0f) << "storm " << i;
    EXPECT_LT(s.eye, 0.15f) << "storm " << i;
    EXPECT_GE(s.arms, 2) << "storm " << i;
    // Two storms closer than twice their summed radii read as a pair of eyes.
    for (std::size_t j = i + 1; j < storms.size(); ++j)
      EXPECT_GT(angle_between(s.centre, storms[j].centre), 2.0f * (s.radius + storms[j].radius))
          << "storms " << i << " and " << j;
  }
  // Size variety is judged on the extremes only: radii of 0.10 and 0.14 pass, 0.10 and 0.12 do
  // not.
  EXPECT_GT(largest, 1.3f * smallest) << "every storm has the same size";
}

TEST(PlanetCyclones, EachEyeIsClearAndRingedByDenseCloud) {
  const bake::PlanetParams params = bake::make_planet_params();
  constexpr int kSize = 256;
  // Cloud density near each storm's centre and on a ring just outside its eye.
  std::vector<float> eye_max(params.storms.size(), 0.0f), ring_sum(params.storms.size(), 0.0f);
  std::vector<int> eye_n(params.storms.size(), 0), ring_n(params.storms.size(), 0);
  for (int face = 0; face < 6; ++face) {
    const bake::ImageF clouds = bake::generate_cloud_face(params, face, kSize);
    for (int y = 0; y < kSize; ++y) {
      for (int x = 0; x < kSize; ++x) {
        // Texel centres on a face that spans -1 to 1: x = 0 gives -0.996 and x = 255 gives 0.996,
        // so no sample lies on a cube edge.
        const float s = -1.0f + (static_cast<float>(x) + 0.5f) * (2.0f / kSize);
        const float t = -1.0f + (static_cast<float>(y) + 0.5f) * (2.0f / kSize);
        const noise::V3 d = bake::cube_dir(face, s, t);
        for (std::size_t i = 0; i < params.storms.size(); ++i) {
          const bake::Storm& st = params.storms[i];
          // Distance from the storm centre in units of its eye radius, since eye is a fraction of
          // the storm radius. With radius 0.2 and eye 0.1 the eye spans 0.02 rad, and a texel 0.01
          // rad away gets 0.5. This lets storms of different size share the limits below.
          const float rn = angle_between(d, st.centre) / (st.eye * st.radius);
          const float v = clouds.at(x, y)[0];
          // The eye keeps its maximum, so a single cloudy texel fails it, while the ring is
          // averaged and may have gaps. Texels from 0.5 to 2 eye radii are left out as the
          // transition between the two.
          if (rn < 0.5f) {
            eye_max[i] = std::max(eye_max[i], v);
            ++eye_n[i];
          } else if (rn > 2.0f && rn < 3.0f) {
            ring_sum[i] += v;
            ++ring_n[i];
          }
        }
      }
    }
  }
  for (std::size_t i = 0; i < params.storms.size(); ++i) {
    // These counts come first because an eye that no texel hit would keep its maximum of 0 and
    // pass unseen, and an empty ring would divide by zero.
    ASSERT_GT(eye_n[i], 0) << "storm " << i;
    ASSERT_GT(ring_n[i], 4) << "storm " << i;
    EXPECT_LT(eye_max[i], 0.15f) << "storm " << i << ": the eye is clouded over";
    EXPECT_GT(ring_sum[i] / static_cast<float>(ring_n[i]), 0.6f) << "storm " << i << ": no eyewall";
  }
}

TEST(PlanetLights, DarkOverOpenOceanAndOverMostLandWithSomeTownsLit) {
  const bake::PlanetParams params = bake::make_planet_params();
  long ocean = 0, ocean_lit = 0, land = 0, land_glow = 0, land_bright = 0;
  for (int face = 0; face < 6; ++face) {
    const bake::PlanetFace pf = bake::generate_planet_face(params, face, 128);
    for (int y = 0; y < pf.night.height; ++y) {
      for (int x = 0; x < pf.night.width; ++x) {
        const float open_water = pf.spec_mask.at(x, y)[0];
        const float light = pf.night.at(x, y)[3];
        // The exact comparisons are deliberate: coast texels with a mask between 0 and 1 count as
        // neither ocean nor land, so a town on the shore cannot fail the ocean check.
        if (open_water == 1.0f) {
          ++ocean;
          ocean_lit += light > 0.0f ? 1 : 0;
        } else if (open_water == 0.0f) {
          ++land;
          land_glow += light > 0.01f ? 1 : 0;
          land_bright += light > 0.1f ? 1 : 0;
        }
      }
    }
  }
  ASSERT_GT(ocean, 0);
  ASSERT_GT(land, 0);
  EXPECT_EQ(ocean_lit, 0) << "city light over open ocean";
  // Towns are points with a short faint falloff: a glow over most settled
  // land is the orange wash of a sprawl term.
  EXPECT_LT(static_cast<double>(land_glow) / static_cast<double>(land), 0.15);
  // The lower limit matters as much as the upper one: a planet with no lights at all would pass
  // the other two checks.
  EXPECT_GT(static_cast<double>(land_bright) / static_cast<double>(land), 0.003);
}

}  // namespace
}  // namespace zelvo
