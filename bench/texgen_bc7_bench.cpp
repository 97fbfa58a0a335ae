// What the partitioned BC7 modes buy on the planet maps stored as BC7, and
// what they cost: level 0 of all six faces of each map, encoded with the
// single-subset modes only and with every mode. Counters: PSNR over RGBA
// (dB), the worst texel channel error (of 255), the share of blocks that took
// a partitioned mode, and the encoding rate. The faces are generated once
// (a few seconds) before the first run.
//
// build/bench/texgen_bc7_bench --benchmark_counters_tabular=true

#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <thread>
#include <vector>

#include "tools/bc_decode.h"
#include "tools/texgen/bc_encode.h"
#include "tools/texgen/gen_planet.h"
#include "tools/texgen/image.h"
#include "tools/texgen/texgen.h"

namespace {

using namespace zelvo;

struct MapFaces {
  int size = 0;
  std::array<std::vector<std::uint8_t>, 6> rgba;
};

// [0]: earth.water_material, [1]: earth.night_albedo, as the bake stores them
// before compression.
const std::array<MapFaces, 2>& planet_maps() {
  static const std::array<MapFaces, 2> maps = [] {
    const bake::PlanetParams params = bake::make_planet_params();
    std::array<MapFaces, 2> out;
    std::vector<std::function<void()>> jobs;
    for (int f = 0; f < 6; ++f) {
      jobs.emplace_back([&, f] {
        const bake::PlanetFace pf = bake::generate_planet_face(params, f, 1024);
        out[0].rgba[f] = bake::to_bytes(pf.water, bake::kPlanetCubemaps[3].srgb_mask);
        out[1].rgba[f] = bake::to_bytes(pf.night, bake::kPlanetCubemaps[6].srgb_mask);
        out[0].size = pf.water.width;
        out[1].size = pf.night.width;
      });
    }
    bake::detail::run_jobs(jobs, static_cast<int>(std::min(6u, std::max(1u, std::thread::hardware_concurrency()))));
    return out;
  }();
  return maps;
}

std::vector<std::uint8_t> encode_face(const std::vector<std::uint8_t>& rgba, int size, unsigned modes) {
  const int blocks = size / 4;
  std::vector<std::uint8_t> out(static_cast<std::size_t>(blocks) * blocks * 16);
  std::uint8_t texels[64];
  for (int by = 0; by < blocks; ++by) {
    for (int bx = 0; bx < blocks; ++bx) {
      for (int j = 0; j < 4; ++j) {
        std::memcpy(texels + j * 16, rgba.data() + ((static_cast<std::size_t>(by) * 4 + j) * size + bx * 4) * 4, 16);
      }
      bake::encode_bc7_block(texels, out.data() + (static_cast<std::size_t>(by) * blocks + bx) * 16, modes);
    }
  }
  return out;
}

void BM_Bc7PlanetMap(benchmark::State& state, int map, unsigned modes) {
  const MapFaces& faces = planet_maps()[static_cast<std::size_t>(map)];
  const int size = faces.size;
  std::array<std::vector<std::uint8_t>, 6> encoded;
  for (auto _ : state) {
    for (int f = 0; f < 6; ++f) encoded[f] = encode_face(faces.rgba[f], size, modes);
    benchmark::ClobberMemory();
  }
  double se = 0.0;
  int worst = 0;
  int modes_seen[8] = {};
  for (int f = 0; f < 6; ++f) {
    const std::vector<std::uint8_t> decoded =
        test::decode_blocks(test::DecodeFormat::kBc7, encoded[f], size, size, modes_seen);
    for (std::size_t i = 0; i < decoded.size(); ++i) {
      const int d = static_cast<int>(decoded[i]) - static_cast<int>(faces.rgba[f][i]);
      se += static_cast<double>(d) * d;
      worst = std::max(worst, std::abs(d));
    }
  }
  const double samples = 6.0 * size * size * 4.0;
  const double blocks = 6.0 * (size / 4) * (size / 4);
  const double mse = se / samples;
  state.counters["psnr_db"] = mse > 0.0 ? 10.0 * std::log10(255.0 * 255.0 / mse) : 99.0;
  state.counters["worst_err"] = worst;
  state.counters["partitioned_share"] =
      (modes_seen[0] + modes_seen[1] + modes_seen[2] + modes_seen[3] + modes_seen[7]) / blocks;
  state.counters["mode7_share"] = modes_seen[7] / blocks;
  state.counters["blocks_per_s"] =
      benchmark::Counter(blocks * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

BENCHMARK_CAPTURE(BM_Bc7PlanetMap, water_material_single_subset, 0, bake::kBc7SingleSubsetModes)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
BENCHMARK_CAPTURE(BM_Bc7PlanetMap, water_material_all_modes, 0, bake::kBc7AllModes)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
BENCHMARK_CAPTURE(BM_Bc7PlanetMap, night_albedo_single_subset, 1, bake::kBc7SingleSubsetModes)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
BENCHMARK_CAPTURE(BM_Bc7PlanetMap, night_albedo_all_modes, 1, bake::kBc7AllModes)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

}  // namespace
