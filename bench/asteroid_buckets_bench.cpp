// Start-up cost of the asteroid pass's 234 bucket meshes, serial and on fixed
// numbers of worker threads (asteroid_mesh_bench times the renderer's own
// count), and the per-frame CPU cost of flattening a pool for upload.
//
// The "checksum" counter is an FNV-1a hash of every vertex and index byte: it
// must read the same for every worker count (and stay put across changes that
// only make the build faster).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "bench/bench_scenes.h"
#include "render/passes/asteroid_records.h"

namespace {

std::uint64_t checksum(const std::vector<zelvo::SphereMeshData>& meshes) {
  std::uint64_t h = 1469598103934665603ull;
  auto mix = [&h](const void* data, std::size_t n) {
    const auto* p = static_cast<const unsigned char*>(data);
    for (std::size_t i = 0; i < n; ++i) {
      h ^= p[i];
      h *= 1099511628211ull;
    }
  };
  for (const auto& m : meshes) {
    mix(m.vertices.data(), m.vertices.size() * sizeof(zelvo::Vertex));
    mix(m.indices.data(), m.indices.size() * sizeof(std::uint32_t));
  }
  return h;
}

void BM_BucketMeshes(benchmark::State& state) {
  const auto workers = static_cast<unsigned>(state.range(0));
  std::uint64_t sum = 0;
  for (auto _ : state) {
    std::vector<zelvo::SphereMeshData> meshes = zelvo::build_asteroid_bucket_meshes(workers);
    state.PauseTiming();
    sum = checksum(meshes);
    state.ResumeTiming();
    benchmark::DoNotOptimize(meshes.data());
  }
  // Split in two so the counter (a double) keeps every bit.
  state.counters["checksum_hi"] = static_cast<double>(sum >> 32);
  state.counters["checksum_lo"] = static_cast<double>(sum & 0xFFFFFFFFu);
}
BENCHMARK(BM_BucketMeshes)->Arg(1)->Arg(4)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();

zelvo::AsteroidPool make_pool(int count) { return zelvo::bench::orbiting_pool(count, 1234u, 0.3f); }

void BM_FlattenPool(benchmark::State& state) {
  const zelvo::AsteroidPool pool = make_pool(static_cast<int>(state.range(0)));
  zelvo::AsteroidStaging staging;
  for (auto _ : state) {
    zelvo::flatten_asteroid_pool(pool, staging);
    benchmark::DoNotOptimize(staging.renderables.data());
  }
  state.counters["renderables"] = static_cast<double>(staging.renderables.size());
  state.counters["bytes"] = static_cast<double>(staging.renderables.size() * sizeof(zelvo::AsteroidRenderable) +
                                                staging.transforms.size() * sizeof(zelvo::AsteroidTransform));
}
BENCHMARK(BM_FlattenPool)->Arg(1000)->Arg(5000)->Unit(benchmark::kMicrosecond);

}  // namespace
