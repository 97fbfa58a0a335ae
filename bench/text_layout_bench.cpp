// Laying out the HUD's texts each frame: the glyph quads and batches of a
// playing screen's worth of texts. The counter "allocs_per_frame" must stay 0
// in the steady state: the vertex and batch lists keep their capacity.

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <new>
#include <stdexcept>
#include <vector>

#include <benchmark/benchmark.h>

#include "render/text_layout.h"

// The replaced allocation functions below pair malloc with free on purpose;
// GCC cannot see that through inlining.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif

namespace {

// Raised once by each call of the replaced operator new below. It only grows, so a measurement is
// the difference between two readings.
std::uint64_t g_allocations = 0;

}  // namespace

// malloc may return null for a zero size, which would look like running out of memory, so a zero
// request asks for one byte. The library's default array form of new forwards here, so new[] is
// counted as well.
void* operator new(std::size_t size) {
  ++g_allocations;
  if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
// The compiler may pick the sized form for a delete whose type it knows. Both forms must free the
// same way, since both receive memory from malloc above.
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace {

// Throws when the font is missing, before anything is timed.
std::vector<std::uint8_t> font() {
  std::ifstream in("/usr/share/fonts/truetype/jetbrains-mono/JetBrainsMono-Regular.ttf", std::ios::binary);
  if (!in) throw std::runtime_error("body font not installed");
  // Stream buffer iterators copy raw bytes without skipping whitespace; the empty braces are the
  // end-of-stream iterator.
  return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// Uses both text sizes, so both glyph sets are read, and one text holds a line break.
std::vector<zelvo::TextDraw> hud_texts() {
  using zelvo::TextSize;
  return {
      {"SCORE 001284550", {24, 20}, glm::vec4(1.0f), TextSize::Large},
      {"x12  combo 2.4s", {24, 62}, glm::vec4(1, 0.8f, 0.3f, 1), TextSize::Small},
      {"LIVES 3", {1140, 20}, glm::vec4(1.0f), TextSize::Small},
      {"BEST 004455120", {1080, 44}, glm::vec4(0.7f), TextSize::Small},
      {"WEAPON  ORBITAL", {24, 660}, glm::vec4(0.6f, 0.9f, 1, 1), TextSize::Small},
      {"BOMBS 2", {24, 684}, glm::vec4(1.0f), TextSize::Small},
      {"PHASE 7 / 10\nasteroids 182  shots 44", {560, 20}, glm::vec4(0.8f), TextSize::Small},
      {"RAPID FIRE 4.2s", {560, 660}, glm::vec4(1, 0.4f, 0.2f, 1), TextSize::Small},
      {"INCOMING SWARM", {480, 320}, glm::vec4(1, 0.2f, 0.2f, 1), TextSize::Large},
  };
}

void BM_HudTextLayout(benchmark::State& state) {
  // Loading the font and packing the atlases happen before the timed loop.
  const std::vector<std::uint8_t> ttf = font();
  const zelvo::PackedGlyphs small = zelvo::pack_text_atlas(ttf, 18.0f, 512, 384, 2).glyphs;
  const zelvo::PackedGlyphs large = zelvo::pack_text_atlas(ttf, 36.0f, 1024, 512, 2).glyphs;
  const std::vector<zelvo::TextDraw> texts = hud_texts();
  std::vector<zelvo::TextVertex> vertices;
  std::vector<zelvo::TextBatch> batches;
  zelvo::layout_texts(texts, small, large, vertices, batches);  // warm-up grows the lists
  // Read after the warm-up, so packing and the first growth of the lists are not counted.
  const std::uint64_t before = g_allocations;
  for (auto _ : state) {
    zelvo::layout_texts(texts, small, large, vertices, batches);
    benchmark::DoNotOptimize(vertices.data());
    benchmark::ClobberMemory();
  }
  // kAvgIterations divides the total by the iteration count: 500 allocations over 1000 iterations
  // would show as 0.5.
  state.counters["allocs_per_frame"] = benchmark::Counter(
      static_cast<double>(g_allocations - before), benchmark::Counter::kAvgIterations);
  state.counters["vertices"] = static_cast<double>(vertices.size());
}
BENCHMARK(BM_HudTextLayout);

// Measures one short text without building any vertices.
void BM_MeasureText(benchmark::State& state) {
  const std::vector<std::uint8_t> ttf = font();
  const zelvo::PackedGlyphs small = zelvo::pack_text_atlas(ttf, 18.0f, 512, 384, 2).glyphs;
  for (auto _ : state) benchmark::DoNotOptimize(zelvo::measure_text("SCORE 001284550  x12", small));
}
BENCHMARK(BM_MeasureText);

}  // namespace
