// The particle pass at a full ring (1024 live particles): packing alone, the
// CPU side of a frame (pack, upload, clear, dispatch, two indirect draws), and
// the same frame waited out on the GPU. Needs a display (run under Xvfb); on
// llvmpipe the GPU figure means something only next to the CPU one.

#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/type_ptr.hpp>

#include "render/passes/particle_pass.h"
#include "support/gl_context.h"

namespace zelvo {
namespace {

constexpr int kWidth = 1280;
constexpr int kHeight = 720;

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

// The GL objects of the benchmark, made once the context is current.
struct Target {
  GlFramebuffer fbo;
  GlTexture color{GL_TEXTURE_2D};
  GlTexture depth{GL_TEXTURE_2D};
  GlBuffer frame;

  Target() {
    glTextureStorage2D(color.id, 1, GL_RGBA16F, kWidth, kHeight);
    glTextureStorage2D(depth.id, 1, GL_DEPTH24_STENCIL8, kWidth, kHeight);
    glNamedFramebufferTexture(fbo.id, GL_COLOR_ATTACHMENT0, color.id, 0);
    glNamedFramebufferTexture(fbo.id, GL_DEPTH_STENCIL_ATTACHMENT, depth.id, 0);
    // The frame block: the chase camera, and the sizes the particle shader reads.
    std::vector<float> block(112, 0.0f);
    const glm::vec3 eye(0.0f, 4.35f, 1.15f);
    const glm::mat4 view = glm::lookAt(eye, glm::vec3(0.0f, 2.48f, 0.0f), glm::vec3(0.0f, 0.0f, -1.0f));
    const glm::mat4 proj =
        glm::perspective(glm::radians(54.0f), static_cast<float>(kWidth) / kHeight, 0.05f, 100.0f);
    const glm::mat4 view_proj = proj * view;
    std::memcpy(&block[0], glm::value_ptr(view_proj), 64);
    std::memcpy(&block[16], glm::value_ptr(view), 64);
    std::memcpy(&block[32], glm::value_ptr(proj), 64);
    std::memcpy(&block[64], glm::value_ptr(eye), 12);
    block[80] = block[84] = static_cast<float>(kWidth);
    block[81] = block[85] = static_cast<float>(kHeight);
    glNamedBufferData(frame.id, 448, block.data(), GL_DYNAMIC_DRAW);
    glBindBufferBase(GL_UNIFORM_BUFFER, 0, frame.id);
    glBindFramebuffer(GL_FRAMEBUFFER, fbo.id);
    glViewport(0, 0, kWidth, kHeight);
  }
};

struct Gl {
  AssetStore assets;
  std::unique_ptr<Target> target;
  std::unique_ptr<ParticlePass> pass;
  std::string error;

  Gl() {
    try {
      if (!test::ensure_gl_context()) throw std::runtime_error("no GL 4.5 context (run under a display)");
      const std::string pak = std::string(ZELVO_BINARY_DIR) + "/zelvo.pak";
      if (!assets.try_load_pak(pak)) throw std::runtime_error("cannot read " + pak);
      target = std::make_unique<Target>();
      pass = std::make_unique<ParticlePass>(assets);
    } catch (const std::exception& e) {
      error = e.what();
    }
  }
};

// Never destroyed: the shared context outlives every GL object, and the process ends anyway.
Gl& gl() {
  static Gl* instance = new Gl();
  return *instance;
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
  Gl& g = gl();
  if (!g.error.empty()) {
    state.SkipWithError(g.error.c_str());
    return;
  }
  const std::vector<Particle> ring = full_ring();
  const glm::mat4 treadmill(1.0f);
  for (auto _ : state) {
    g.pass->render(treadmill, ring);
    state.PauseTiming();
    glFinish();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_ParticleFrameCpu)->Unit(benchmark::kMicrosecond);

// The same frame finished on the GPU: wall time until glFinish returns.
void BM_ParticleFrameGpu(benchmark::State& state) {
  Gl& g = gl();
  if (!g.error.empty()) {
    state.SkipWithError(g.error.c_str());
    return;
  }
  const std::vector<Particle> ring = full_ring();
  const glm::mat4 treadmill(1.0f);
  glFinish();
  for (auto _ : state) {
    g.pass->render(treadmill, ring);
    glFinish();
  }
}
BENCHMARK(BM_ParticleFrameGpu)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace
}  // namespace zelvo
