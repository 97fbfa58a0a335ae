/*
 * Checks the CPU side of the particle upload, with no GL needed: how one particle becomes a record
 * of 16 floats, and how a ring is filtered to its live particles and cut at the list capacity. The
 * packing tests tag each particle through its extra field, so the output tells which ones were
 * kept and in what order.
 */
#include "render/passes/particle_records.h"

#include <cstring>
#include <vector>

#include <gtest/gtest.h>

namespace zelvo {
namespace {

Particle live(float tag, float life = 1.0f) {
  Particle p;
  p.extra = tag;
  p.life = life;
  p.max_life = 2.0f;
  return p;
}

TEST(ParticleGpuRecord, FieldsLandAtTheirBytesWithTheSecondFlagFirst) {
  Particle p;
  p.position = {1, 2, 3};
  p.life = 4;
  p.velocity = {5, 6, 7};
  p.max_life = 8;
  p.color = {9, 10, 11};
  p.size = 12;
  p.extra = 13;
  p.flag_a = 14;
  p.flag_b = 15;
  const ParticleGpuRecord r = make_particle_gpu_record(p);
  float words[16];
  std::memcpy(words, &r, sizeof(words));
  // The values all differ, so a swapped pair shows: flag_b (15) comes before flag_a (14), and the
  // last word is zero.
  const float expected[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 15, 14, 0};
  for (int i = 0; i < 16; ++i) EXPECT_EQ(words[i], expected[i]) << "word " << i;
}

TEST(ParticleGpuRecord, MaxLifeOfZeroOrLessIsPackedAsOne) {
  for (float max_life : {0.0f, -3.0f}) {
    Particle p = live(0.0f);
    p.max_life = max_life;
    EXPECT_EQ(make_particle_gpu_record(p).max_life, 1.0f) << max_life;
  }
}

TEST(PackParticles, KeepsLiveParticlesInRingOrder) {
  const Particle ring[] = {live(0), live(1, 0.0f), live(2), live(3, -0.1f), live(4)};
  // Starts with three stale records, which packing must replace: appending would give six.
  std::vector<ParticleGpuRecord> out(3);
  pack_particles(ring, out);
  ASSERT_EQ(out.size(), 3u);
  EXPECT_EQ(out[0].extra, 0.0f);
  EXPECT_EQ(out[1].extra, 2.0f);
  EXPECT_EQ(out[2].extra, 4.0f);

  const Particle dead[] = {live(0, 0.0f), live(1, -1.0f)};
  pack_particles(dead, out);
  EXPECT_TRUE(out.empty());
}

TEST(PackParticles, StopsAtTheFirst1024LiveOnes) {
  std::vector<Particle> ring;
  // The 1500 slots hold 1200 live particles, so the cap drops the last 176.
  for (int i = 0; i < 1500; ++i) ring.push_back(live(static_cast<float>(i), i % 5 == 0 ? 0.0f : 1.0f));
  std::vector<ParticleGpuRecord> out;
  pack_particles(ring, out);
  ASSERT_EQ(out.size(), kParticleListCapacity);
  // 1024 live ones take 1280 ring slots when every fifth is dead.
  EXPECT_EQ(out.front().extra, 1.0f);
  EXPECT_EQ(out.back().extra, 1279.0f);
}

}  // namespace
}  // namespace zelvo
