// Start-up cost of the asteroid meshes: the renderer builds every whole shape
// and every cut piece once, before the first frame.
#include <benchmark/benchmark.h>

#include <vector>

#include "asteroids/asteroid_mesh.h"

namespace {

constexpr int kSubdivisions = 3;

// The full set in the renderer's order: 18 whole shapes, then for each shape
// pieces 1-3 under cut variants 0-3 (234 meshes).
void BM_AllAsteroidMeshes(benchmark::State& state) {
  std::size_t triangles = 0;
  for (auto _ : state) {
    std::vector<zelvo::SphereMeshData> meshes;
    meshes.reserve(234);
    for (const auto& shape : zelvo::kAsteroidShapes) {
      meshes.push_back(zelvo::make_asteroid_piece_mesh(shape, kSubdivisions, 0, 0));
    }
    for (const auto& shape : zelvo::kAsteroidShapes) {
      for (unsigned char piece = 1; piece <= 3; ++piece) {
        for (unsigned char variant = 0; variant <= 3; ++variant) {
          meshes.push_back(zelvo::make_asteroid_piece_mesh(shape, kSubdivisions, piece, variant));
        }
      }
    }
    triangles = 0;
    for (const auto& m : meshes) triangles += m.indices.size() / 3;
    benchmark::DoNotOptimize(meshes.data());
  }
  state.counters["meshes"] = 234;
  state.counters["triangles"] = static_cast<double>(triangles);
}
BENCHMARK(BM_AllAsteroidMeshes)->Unit(benchmark::kMillisecond);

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
