// The particle pass at a full ring (1024 live particles): packing alone, the
// CPU side of a frame (pack, upload, clear, dispatch, two indirect draws), and
// the same frame waited out on the GPU. Needs a display (run under Xvfb); on
// llvmpipe the GPU figure means something only next to the CPU one.

#include <random>
#include <vector>

#include <benchmark/benchmark.h>

#include "bench/gl_bench.h"
#include "render/passes/particle_pass.h"

namespace zelvo {
namespace {

std::vector<Particle> full_ring() {
  std::mt19937 rng(7);
  std::uniform_real_distribution<float> u(-1.0f, 1.0f);
  std::vector<Particle> ring(1024);
  for (std::size_t i = 0; i < ring.size(); ++i) {
    Particle& p = ring[i];
    p.position = glm::vec3(u(rng), 2.48f + 0.2f * u(rng), u(rng));
    p.velocity = glm::vec3(u(rng), u(rng), u(rng));
    p.color = glm::vec3(3.8f, 1.6f, 0.3f);
    p.life = 0.5f + 0.4f * u(rng);
    p.max_life = 1.0f;
    p.size = 0.04f;
    p.flag_b = static_cast<std::uint8_t>(i % 3);
  }
  return ring;
}

// The pass and the target it draws into, or null with the benchmark skipped.
ParticlePass* particle_pass(benchmark::State& state) {
  ParticlePass* pass = bench::shared_pass<ParticlePass>(state);
  if (pass != nullptr) {
    static bench::FrameTarget* target = new bench::FrameTarget();  // bound from now on
    (void)target;
  }
  return pass;
}

void BM_PackFullRing(benchmark::State& state) {
  const std::vector<Particle> ring = full_ring();
  std::vector<ParticleGpuRecord> records;
  records.reserve(kParticleListCapacity);
  for (auto _ : state) {
    pack_particles(ring, records);
    benchmark::DoNotOptimize(records.data());
  }
}
BENCHMARK(BM_PackFullRing);

// CPU time of one frame's pass: packing, the upload, the counter clears, the
// dispatch and both indirect draws as submitted. The GPU catches up outside
// the timed region.
void BM_ParticleFrameCpu(benchmark::State& state) {
  ParticlePass* pass = particle_pass(state);
  if (pass == nullptr) return;
  const std::vector<Particle> ring = full_ring();
  const glm::mat4 treadmill(1.0f);
  for (auto _ : state) {
    pass->render(treadmill, ring);
    state.PauseTiming();
    glFinish();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_ParticleFrameCpu)->Unit(benchmark::kMicrosecond);

// The same frame finished on the GPU: wall time until glFinish returns.
void BM_ParticleFrameGpu(benchmark::State& state) {
  ParticlePass* pass = particle_pass(state);
  if (pass == nullptr) return;
  const std::vector<Particle> ring = full_ring();
  const glm::mat4 treadmill(1.0f);
  glFinish();
  for (auto _ : state) {
    pass->render(treadmill, ring);
    glFinish();
  }
}
BENCHMARK(BM_ParticleFrameGpu)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace
}  // namespace zelvo
