// The generated sky images as a viewer would judge them: star tiles that run
// from many faint stars to a few bright ones in more than one colour, and
// nebula panoramas that close on themselves at the poles.

#include <algorithm>
#include <vector>

#include <gtest/gtest.h>

#include "tools/texgen/gen_flat.h"
#include "tools/texgen/image.h"

namespace zelvo {
namespace {

struct StarPeak {
  float value;
  float red, blue;
};

// Texels brighter than all eight neighbours (the tile wraps, so the border
// rows are skipped rather than wrapped).
std::vector<StarPeak> star_peaks(const bake::ImageF& img) {
  const auto level = [&](int x, int y) {
    const float* p = img.at(x, y);
    return std::max({p[0], p[1], p[2]});
  };
  std::vector<StarPeak> peaks;
  for (int y = 1; y + 1 < img.height; ++y) {
    for (int x = 1; x + 1 < img.width; ++x) {
      const float v = level(x, y);
      if (v < 0.003f) continue;
      bool top = true;
      for (int dy = -1; dy <= 1 && top; ++dy)
        for (int dx = -1; dx <= 1 && top; ++dx)
          if ((dx != 0 || dy != 0) && level(x + dx, y + dy) >= v) top = false;
      if (top) peaks.push_back({v, img.at(x, y)[0], img.at(x, y)[2]});
    }
  }
  return peaks;
}

TEST(SkyImages, StarTilesRunFromManyFaintToAFewBrightStarsInSeveralColours) {
  const struct {
    bool big;
    std::size_t min_stars;
  } tiles[] = {{false, 1000}, {true, 20}};
  for (const auto& tile : tiles) {
    SCOPED_TRACE(tile.big ? "big stars" : "small stars");
    std::vector<StarPeak> peaks = star_peaks(bake::generate_stars(512, 512, tile.big));
    ASSERT_GE(peaks.size(), tile.min_stars);
    std::sort(peaks.begin(), peaks.end(), [](const StarPeak& a, const StarPeak& b) { return a.value < b.value; });
    const float median = peaks[peaks.size() / 2].value;
    const float bright = peaks[peaks.size() - 1 - peaks.size() / 50].value;
    // Stars of near one brightness read as a printed pattern.
    EXPECT_GT(bright, 6.0f * median) << "median " << median << ", top 2 % from " << bright;

    std::size_t warm = 0, cool = 0;
    for (const StarPeak& p : peaks) {
      warm += p.red > 1.2f * p.blue ? 1 : 0;
      cool += p.blue > 1.2f * p.red ? 1 : 0;
    }
    EXPECT_GT(warm * 8, peaks.size()) << warm << " warm stars";
    EXPECT_GT(cool * 12, peaks.size()) << cool << " cool stars";
  }
}

// Each pole row of a panorama is a tiny circle round the pole: a pattern laid
// on flat coordinates would fan out into a pinch there.
TEST(SkyImages, PanoramaPoleRowsAreOnePointOfSky) {
  const bake::ImageF images[] = {bake::generate_sky_bg(512, 256), bake::generate_sky_overlay(512, 256)};
  for (const bake::ImageF& img : images) {
    for (int c = 0; c < img.channels; ++c) {
      float lo = 1e9f, hi = -1e9f;
      for (int y = 0; y < img.height; ++y) {
        for (int x = 0; x < img.width; ++x) {
          lo = std::min(lo, img.at(x, y)[c]);
          hi = std::max(hi, img.at(x, y)[c]);
        }
      }
      for (const int y : {0, img.height - 1}) {
        float row_lo = 1e9f, row_hi = -1e9f;
        for (int x = 0; x < img.width; ++x) {
          row_lo = std::min(row_lo, img.at(x, y)[c]);
          row_hi = std::max(row_hi, img.at(x, y)[c]);
        }
        EXPECT_LE(row_hi - row_lo, 0.02f * (hi - lo) + 1e-6f) << "channel " << c << ", row " << y;
      }
    }
  }
}

}  // namespace
}  // namespace zelvo
