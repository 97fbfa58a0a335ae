// Start-up cost of the asteroid meshes: the renderer builds every whole shape
// and every cut piece once, before the first frame.
#include <benchmark/benchmark.h>

#include <vector>

#include "asteroids/asteroid_mesh.h"
#include "render/passes/asteroid_records.h"

namespace {

constexpr int kSubdivisions = 3;

// All 234 meshes as the renderer builds them at start-up: through its own
// builder, on as many worker threads as it uses. asteroid_buckets_bench
// times the same builder at fixed worker counts.
void BM_AllAsteroidMeshes(benchmark::State& state) {
  const unsigned workers = zelvo::asteroid_mesh_workers();
  std::size_t triangles = 0;
  for (auto _ : state) {
    const std::vector<zelvo::SphereMeshData> meshes = zelvo::build_asteroid_bucket_meshes(workers);
    triangles = 0;
    for (const auto& m : meshes) triangles += m.indices.size() / 3;
    benchmark::DoNotOptimize(meshes.data());
  }
  state.counters["workers"] = workers;
  state.counters["meshes"] = 234;
  state.counters["triangles"] = static_cast<double>(triangles);
}
BENCHMARK(BM_AllAsteroidMeshes)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_WholeAsteroidMesh(benchmark::State& state) {
  for (auto _ : state) {
    benchmark::DoNotOptimize(zelvo::make_asteroid_mesh(zelvo::kAsteroidShapes[5], kSubdivisions));
  }
}
BENCHMARK(BM_WholeAsteroidMesh)->Unit(benchmark::kMicrosecond);

void BM_AsteroidPieceMesh(benchmark::State& state) {
  for (auto _ : state) {
    benchmark::DoNotOptimize(zelvo::make_asteroid_piece_mesh(zelvo::kAsteroidShapes[5], kSubdivisions, 2, 1));
  }
}
BENCHMARK(BM_AsteroidPieceMesh)->Unit(benchmark::kMicrosecond);

}  // namespace
