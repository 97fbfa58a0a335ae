// The particle assembly read back: how many records each list receives, that
// a frame's counts start from zero, and that a list never counts past its end.

#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <utility>
#include <vector>

#include <glm/gtc/type_ptr.hpp>
#include <gtest/gtest.h>

#include "render/passes/particle_pass.h"
#include "tests/render/passes/effect_pass_fixture.h"

namespace zelvo {
namespace {

// The defaults give a live particle at half its life, 0.5 of 1. A life of zero or less makes a
// spent one. flag_b picks the list: 1 goes to list A, the 0 and 2 used here go to list B.
Particle make(std::uint8_t flag_a, std::uint8_t flag_b, float life = 0.5f) {
  Particle p;
  p.position = {0.1f, 0.2f, 0.3f};
  p.velocity = {0.5f, 0.0f, 0.0f};
  p.color = {2.0f, 1.0f, 0.5f};
  p.life = life;
  p.max_life = 1.0f;
  p.size = 0.04f;
  p.flag_a = flag_a;
  p.flag_b = flag_b;
  return p;
}

// Each test builds its own ParticlePass, so no counts carry over from another test. Results are
// read from the GPU buffers through commands() and list(), not judged from pixels.
class ParticleAssemblyGl : public test::EffectPassGl {
 protected:
  void SetUp() override {
    test::EffectPassGl::SetUp();
    // A skip or fatal failure in the base SetUp only returns from that function, so it has to be
    // caught here before the pass is built.
    if (IsSkipped() || HasFatalFailure()) return;
    pass_ = std::make_unique<ParticlePass>(test::game_assets());
    target_ = std::make_unique<test::EffectTarget>(32);
  }
  void TearDown() override {
    pass_.reset();
    target_.reset();
    test::EffectPassGl::TearDown();
  }

  // Two indirect draw commands of four words each: vertex count, instance count, first vertex,
  // base instance. Words 0 to 3 belong to list A and 4 to 7 to list B, so elements 1 and 5 are the
  // record counts. The barrier makes the compute shader's writes visible to the read-back.
  std::array<std::uint32_t, 8> commands() const {
    std::array<std::uint32_t, 8> c{};
    glMemoryBarrier(GL_BUFFER_UPDATE_BARRIER_BIT);
    glGetNamedBufferSubData(pass_->indirect.id, 0, sizeof(c), c.data());
    return c;
  }
  // Reads the whole buffer at two vec4 per record, so record k starts at element 2 * k. Slots past
  // the list's count can hold leftovers, so bound loops by commands() unless the test filled the
  // buffer itself.
  std::vector<glm::vec4> list(const ParticleList& l) const {
    std::vector<glm::vec4> out(2 * kParticleListCapacity);
    glMemoryBarrier(GL_BUFFER_UPDATE_BARRIER_BIT);
    glGetNamedBufferSubData(l.buffer.id, 0, static_cast<GLsizeiptr>(out.size() * sizeof(glm::vec4)), out.data());
    return out;
  }

  std::unique_ptr<ParticlePass> pass_;
  std::unique_ptr<test::EffectTarget> target_;
};

TEST_F(ParticleAssemblyGl, BuffersHaveTheirFixedSizesAndCommandsDrawFourVertices) {
  struct Case {
    GLuint buffer;
    GLint bytes;
  };
  // For 1024 records each list takes 1024 * 32 = 32768 bytes and the input 1024 * 64 = 65536; the
  // two commands take 8 * 4 = 32.
  for (const Case& c : {Case{pass_->list_a.buffer.id, 32768}, Case{pass_->list_b.buffer.id, 32768},
                        Case{pass_->input.id, 65536}, Case{pass_->indirect.id, 32}}) {
    GLint size = 0;
    GLint immutable = 0;
    glGetNamedBufferParameteriv(c.buffer, GL_BUFFER_SIZE, &size);
    glGetNamedBufferParameteriv(c.buffer, GL_BUFFER_IMMUTABLE_STORAGE, &immutable);
    EXPECT_EQ(size, c.bytes);
    EXPECT_EQ(immutable, GL_TRUE);
  }
  EXPECT_EQ(commands(), (std::array<std::uint32_t, 8>{4, 0, 0, 0, 4, 0, 0, 0}));
}

TEST_F(ParticleAssemblyGl, ChipsGoToListAAndEverythingElseToListB) {
  std::vector<Particle> ring;
  for (int i = 0; i < 10; ++i) ring.push_back(make(0, 1));   // debris chips
  for (int i = 0; i < 20; ++i) ring.push_back(make(0, 0));   // sparks
  for (int i = 0; i < 3; ++i) ring.push_back(make(0, 2));    // flares
  for (int i = 0; i < 4; ++i) ring.push_back(make(1, 2));    // telegraph markers
  for (int i = 0; i < 5; ++i) ring.push_back(make(0, 1, 0.0f));  // spent
  // Its life of 0.5 counts as live, so only the NaN position can keep it out. List B gets 20 + 3 +
  // 4 = 27 records; 28 would mean this one got through.
  Particle broken = make(0, 0);
  broken.position.x = std::numeric_limits<float>::quiet_NaN();
  ring.push_back(broken);  // never reaches a list
  pass_->render(glm::mat4(1.0f), ring);
  const auto c = commands();
  EXPECT_EQ(c[1], 10u);
  EXPECT_EQ(c[5], 27u);
  EXPECT_EQ(c[0], 4u);
  EXPECT_EQ(c[4], 4u);
  const auto a = list(pass_->list_a);
  for (std::uint32_t i = 0; i < 2 * c[1]; ++i) {
    for (int k = 0; k < 4; ++k) ASSERT_TRUE(std::isfinite(a[i][k])) << i;
  }
  // Record 0: the render-space position and a radius shrunk by age but not gone.
  EXPECT_NEAR(glm::length(glm::vec3(a[0]) - glm::vec3(0.1f, 0.2f, 0.3f)), 0.0f, 1e-6f);
  EXPECT_GT(a[0].w, 0.0f);
  EXPECT_LE(a[0].w, 0.04f);
}

TEST_F(ParticleAssemblyGl, ListsKeepTheRingOrderAcrossWorkGroups) {
  // Alpha-blended chips drawn in another order would change the picture, so
  // the slots follow the ring whatever order the work groups run in.
  std::vector<Particle> ring;
  // x grows with the ring index, so it reveals the order after assembly. Every seventh particle is
  // spent, which leaves 600 live: 200 for list A and 400 for list B.
  for (int i = 0; i < 700; ++i) {
    Particle p = make(0, static_cast<std::uint8_t>(i % 3 == 0 ? 1 : 0), i % 7 == 0 ? 0.0f : 0.5f);
    p.position.x = 0.001f * static_cast<float>(i);
    ring.push_back(p);
  }
  pass_->render(glm::mat4(1.0f), ring);
  const auto c = commands();
  for (const auto& [count, records] : {std::pair{c[1], list(pass_->list_a)}, std::pair{c[5], list(pass_->list_b)}}) {
    // Without this, an empty list would pass the loop below with nothing compared.
    ASSERT_GT(count, 100u);
    for (std::uint32_t k = 1; k < count; ++k) {
      ASSERT_LT(records[2 * (k - 1)].x, records[2 * k].x) << "slot " << k;
    }
  }
}

TEST_F(ParticleAssemblyGl, TheTreadmillTurnsPositionsIntoRenderSpace) {
  // A quarter turn about y takes (0.1, 0.2, 0.3) to (0.3, 0.2, -0.1), so a matrix left out or
  // transposed would show.
  const glm::mat4 treadmill = glm::rotate(glm::mat4(1.0f), glm::radians(90.0f), glm::vec3(0, 1, 0));
  const Particle one[] = {make(0, 0)};
  pass_->render(treadmill, one);
  ASSERT_EQ(commands()[5], 1u);
  const glm::vec3 expected = glm::vec3(treadmill * glm::vec4(one[0].position, 1.0f));
  EXPECT_NEAR(glm::length(glm::vec3(list(pass_->list_b)[0]) - expected), 0.0f, 1e-5f);
}

TEST_F(ParticleAssemblyGl, EachFrameCountsFromZeroAndAllSpentFramesDoNothing) {
  std::vector<Particle> first(30, make(0, 0));
  pass_->render(glm::mat4(1.0f), first);
  EXPECT_EQ(commands()[5], 30u);
  // Counts carried over from the first frame would give 35 in list B instead of 5.
  std::vector<Particle> second(5, make(0, 0));
  second.push_back(make(0, 1));
  pass_->render(glm::mat4(1.0f), second);
  EXPECT_EQ(commands()[5], 5u);
  EXPECT_EQ(commands()[1], 1u);
  // Nothing live: no upload, no dispatch, the last counts stay as they were.
  const std::vector<Particle> spent(7, make(0, 0, -1.0f));
  pass_->render(glm::mat4(1.0f), spent);
  EXPECT_EQ(commands()[5], 5u);
  EXPECT_EQ(commands()[1], 1u);
}

TEST_F(ParticleAssemblyGl, AFullRingDrawsItsFirst1024LiveParticles) {
  std::vector<Particle> ring;
  // The flags alternate, so the first 1024 live particles split into 512 and 512. The cap applies
  // to the packed ring as a whole; a cap per list would let all 750 of each kind through.
  for (int i = 0; i < 1500; ++i) ring.push_back(make(0, static_cast<std::uint8_t>(i % 2)));
  pass_->render(glm::mat4(1.0f), ring);
  const auto c = commands();
  EXPECT_EQ(c[1], 512u);
  EXPECT_EQ(c[5], 512u);
  EXPECT_EQ(pass_->staging.size(), kParticleListCapacity);
}

TEST_F(ParticleAssemblyGl, AListNeverCountsPastItsEnd) {
  // A counter already near the end (as if the list were nearly full) and 100
  // more chips: 24 land, the rest are dropped and the count stops at 1024.
  // A claimed count beyond the 1024 packed records reads nothing past them.
  std::vector<ParticleGpuRecord> records;
  const std::vector<Particle> chips(100, make(0, 1));
  // Packs and uploads by hand because render() starts the counts from zero, which would wipe out
  // the 1000 set below.
  pack_particles(chips, records);
  glNamedBufferSubData(pass_->input.id, 0, static_cast<GLsizeiptr>(records.size() * sizeof(ParticleGpuRecord)),
                       records.data());
  const std::array<std::uint32_t, 8> start = {4, 1000, 0, 0, 4, 0, 0, 0};
  glNamedBufferSubData(pass_->indirect.id, 0, sizeof(start), start.data());
  // With known contents the whole of list B can be compared afterwards, so a stray write to any of
  // its slots shows.
  const std::vector<glm::vec4> zeros(2 * kParticleListCapacity, glm::vec4(0.0f));
  glNamedBufferSubData(pass_->list_b.buffer.id, 0, static_cast<GLsizeiptr>(zeros.size() * sizeof(glm::vec4)),
                       zeros.data());
  glBindBufferBase(GL_SHADER_STORAGE_BUFFER, 0, pass_->input.id);
  glBindBufferBase(GL_SHADER_STORAGE_BUFFER, 1, pass_->list_a.buffer.id);
  glBindBufferBase(GL_SHADER_STORAGE_BUFFER, 2, pass_->list_b.buffer.id);
  glBindBufferBase(GL_SHADER_STORAGE_BUFFER, 3, pass_->indirect.id);
  glUseProgram(pass_->assemble_program.id);
  const glm::mat4 identity(1.0f);
  glUniformMatrix4fv(pass_->treadmill_location, 1, GL_FALSE, glm::value_ptr(identity));
  glUniform1ui(pass_->count_location, 100u);
  // The group counts fit 64 particles a group: 100 / 64 rounds up to 2, and 5000 / 64 below rounds
  // up to 79.
  glDispatchCompute(2, 1, 1);
  EXPECT_EQ(commands()[1], 1024u);
  EXPECT_EQ(commands()[5], 0u);
  EXPECT_EQ(list(pass_->list_b), zeros);

  // The first dispatch left the count at 1024, so it is put back to 1000. The barrier in
  // commands() has already ordered the shader's writes before this upload.
  glNamedBufferSubData(pass_->indirect.id, 0, sizeof(start), start.data());
  // Claims 3976 records more than the 1024 the input buffer holds.
  glUniform1ui(pass_->count_location, 5000u);
  glDispatchCompute(79, 1, 1);
  const auto c = commands();
  EXPECT_LE(c[1], 1024u);
  EXPECT_EQ(c[5], 0u);
}

}  // namespace
}  // namespace zelvo
