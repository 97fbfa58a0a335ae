// The planet generator's cost: the noise primitives it is built from, one
// planet face and one cloud face at a reduced size, and the whole image bake
// at a quarter of the game's sizes. The game bake (zelvo_image_baker) has to
// stay well under 30 s on two cores; these figures show where it goes.
//
// build/bench/texgen_bench --benchmark_filter=Noise   (a few seconds)

#include <benchmark/benchmark.h>

#include "tools/texgen/gen_planet.h"
#include "tools/texgen/noise.h"
#include "tools/texgen/texgen.h"

namespace {

namespace noise = zelvo::bake::noise;

// Points along a slanted line, so successive calls land in different lattice
// cells the way texels of a face do.
noise::V3 probe(int i) {
  const float t = static_cast<float>(i & 4095) * 0.0137f;
  return {t * 3.1f + 0.2f, t * 1.7f - 5.3f, t * 2.3f + 9.1f};
}

void BM_NoiseGradient3(benchmark::State& state) {
  int i = 0;
  for (auto _ : state) benchmark::DoNotOptimize(noise::gradient3(probe(i++), 7u));
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_NoiseGradient3);

void BM_NoiseFbm3(benchmark::State& state) {
  const int octaves = static_cast<int>(state.range(0));
  int i = 0;
  for (auto _ : state) benchmark::DoNotOptimize(noise::fbm3(probe(i++), octaves, 7u));
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_NoiseFbm3)->Arg(4)->Arg(9);

void BM_NoiseCellular3(benchmark::State& state) {
  int i = 0;
  for (auto _ : state) benchmark::DoNotOptimize(noise::cellular3(probe(i++), 7u));
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_NoiseCellular3);

void BM_NoiseGradient2p(benchmark::State& state) {
  int i = 0;
  for (auto _ : state) {
    const noise::V3 p = probe(i++);
    benchmark::DoNotOptimize(noise::gradient2p(p.x, p.y, 64, 32, 7u));
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_NoiseGradient2p);

// Face 4 (+Z) holds land, ocean and storms.
void BM_PlanetFace(benchmark::State& state) {
  const zelvo::bake::PlanetParams params = zelvo::bake::make_planet_params();
  const int size = static_cast<int>(state.range(0));
  for (auto _ : state) benchmark::DoNotOptimize(zelvo::bake::generate_planet_face(params, 4, size));
  state.SetItemsProcessed(state.iterations() * size * size);
}
BENCHMARK(BM_PlanetFace)->Arg(256)->Unit(benchmark::kMillisecond);

void BM_CloudFace(benchmark::State& state) {
  const zelvo::bake::PlanetParams params = zelvo::bake::make_planet_params();
  const int size = static_cast<int>(state.range(0));
  for (auto _ : state) benchmark::DoNotOptimize(zelvo::bake::generate_cloud_face(params, 4, size));
  state.SetItemsProcessed(state.iterations() * size * size);
}
BENCHMARK(BM_CloudFace)->Arg(256)->Unit(benchmark::kMillisecond);

// Every image at a quarter of its game width on two threads, as the build's
// two-core budget sees it (the game bake is 16 times the texels).
void BM_BakeQuarterSize(benchmark::State& state) {
  zelvo::bake::GameImageOptions options;
  options.threads = 2;
  options.shrink = 2;
  for (auto _ : state) {
    zelvo::bake::BakeOutput out;
    zelvo::bake::bake_game_images(out, options);
    benchmark::DoNotOptimize(out.entries.data());
  }
}
BENCHMARK(BM_BakeQuarterSize)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

}  // namespace
