// The sky images' share of the image bake: each generator at a quarter of its
// game texel count (half width, half height), one thread. The whole bake must
// stay under 30 s on two cores; the sky runs as four of its jobs.
//
// build/bench/texgen_sky_bench

#include <benchmark/benchmark.h>

#include "tools/texgen/gen_flat.h"

namespace {

void BM_SkyBackground(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(zelvo::bake::generate_sky_bg(1024, 512));
  state.SetItemsProcessed(state.iterations() * 1024 * 512);
}
BENCHMARK(BM_SkyBackground)->Unit(benchmark::kMillisecond);

void BM_SkyGas(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(zelvo::bake::generate_sky_overlay(1024, 512));
  state.SetItemsProcessed(state.iterations() * 1024 * 512);
}
BENCHMARK(BM_SkyGas)->Unit(benchmark::kMillisecond);

void BM_SkyStars(benchmark::State& state) {
  const bool big = state.range(0) != 0;
  for (auto _ : state) benchmark::DoNotOptimize(zelvo::bake::generate_stars(512, 512, big));
  state.SetItemsProcessed(state.iterations() * 512 * 512);
}
BENCHMARK(BM_SkyStars)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace
