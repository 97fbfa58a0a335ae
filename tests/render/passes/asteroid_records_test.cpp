/*
 * Checks how asteroids become render records: the numbering of mesh buckets, the building of one
 * mesh per bucket on several threads, and the flattening of a pool into transforms and
 * renderables. Buckets 0 to 17 are whole shapes; after them come 12 per shape, for three pieces of
 * four variants each. Flattening writes one transform per asteroid and one renderable per body or
 * lobe, tied together by transform index, and notes which buckets are in use. The staging object
 * may be reused, as each flatten starts it afresh.
 */
#include "render/passes/asteroid_records.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <set>
#include <vector>

#if defined(__linux__)
#include <sched.h>
#endif

#include <glm/gtc/quaternion.hpp>
#include <gtest/gtest.h>

#include "asteroids/asteroid_mesh.h"

namespace zelvo {
namespace {

TEST(AsteroidBuckets, WholeShapesFirstThenPiecesByShapePieceVariant) {
  struct Case {
    std::uint32_t bucket;
    AsteroidBucketMesh mesh;
  };
  // Past the whole shapes a bucket is 18 + 12 * shape + 4 * (piece - 1) + variant. Shape 5, piece
  // 2, variant 2 gives 18 + 60 + 4 + 2 = 84, and the last, 17, 3, 3, gives 18 + 204 + 8 + 3 = 233.
  for (const Case& c : {Case{0, {0, 0, 0}}, Case{17, {17, 0, 0}}, Case{18, {0, 1, 0}}, Case{21, {0, 1, 3}},
                        Case{22, {0, 2, 0}}, Case{29, {0, 3, 3}}, Case{30, {1, 1, 0}},
                        Case{18 + 12 * 5 + 4 * 1 + 2, {5, 2, 2}}, Case{233, {17, 3, 3}}}) {
    SCOPED_TRACE(c.bucket);
    const AsteroidBucketMesh m = asteroid_bucket_mesh(c.bucket);
    EXPECT_EQ(m.shape, c.mesh.shape);
    EXPECT_EQ(m.piece, c.mesh.piece);
    EXPECT_EQ(m.variant, c.mesh.variant);
  }
}

TEST(AsteroidBuckets, BucketOfABodyInvertsTheMeshOfEveryBucket) {
  std::set<std::uint32_t> seen;
  for (std::uint32_t b = 0; b < kAsteroidBucketCount; ++b) {
    const AsteroidBucketMesh m = asteroid_bucket_mesh(b);
    // Getting every number back also proves that no two buckets name the same mesh, since one
    // triple could not return both.
    EXPECT_EQ(asteroid_bucket_for(m.shape, m.piece, m.variant), b);
    seen.insert(b);
  }
  // 18 whole shapes plus 18 * 3 * 4 pieces.
  EXPECT_EQ(seen.size(), 234u);
}

TEST(AsteroidBuckets, OutOfRangeBytesAreClamped) {
  struct Case {
    std::uint8_t shape, piece, variant;
    std::uint32_t bucket;
  };
  // Shape and variant are clamped to 17 and 3, but a piece above 3 is not: it turns the asteroid
  // into a whole one, so 3, 4, 1 lands in bucket 3. For a whole shape the variant is ignored. 0,
  // 2, 9 becomes variant 3 and bucket 25.
  for (const Case& c : {Case{20, 0, 0, 17}, Case{255, 0, 9, 17}, Case{0, 2, 9, 18 + 4 + 3},
                        Case{3, 4, 1, 3}, Case{3, 200, 1, 3}, Case{200, 3, 200, 233}}) {
    // Without the casts a uint8_t would print as a character.
    SCOPED_TRACE(testing::Message() << int(c.shape) << "/" << int(c.piece) << "/" << int(c.variant));
    EXPECT_EQ(asteroid_bucket_for(c.shape, c.piece, c.variant), c.bucket);
  }
}

// Threads or not, the buckets hold exactly what the mesh maker makes.
TEST(AsteroidBuckets, BuildMatchesTheMeshMakerVertexForVertexOnAnyWorkerCount) {
  const std::vector<SphereMeshData> serial = build_asteroid_bucket_meshes(1);
  ASSERT_EQ(serial.size(), 234u);
  // Whichever worker takes a task, its slot gets the same bytes; eight is the cap.
  for (const unsigned workers : {2u, 3u, 4u, 8u}) {
    SCOPED_TRACE(workers);
    const std::vector<SphereMeshData> threaded = build_asteroid_bucket_meshes(workers);
    ASSERT_EQ(threaded.size(), 234u);
    for (std::uint32_t b = 0; b < kAsteroidBucketCount; b += 1) {
      SCOPED_TRACE(b);
      ASSERT_EQ(serial[b].indices, threaded[b].indices);
      // The sizes must match before memcmp runs, or it could read past the shorter array.
      // Comparing bytes is stricter than comparing floats, which would let 0 and -0 pass as equal.
      ASSERT_EQ(serial[b].vertices.size(), threaded[b].vertices.size());
      ASSERT_EQ(std::memcmp(serial[b].vertices.data(), threaded[b].vertices.data(),
                            serial[b].vertices.size() * sizeof(Vertex)),
                0);
    }
  }
  // And exactly what the mesh maker gives for each bucket on its own.
  for (std::uint32_t b = 0; b < kAsteroidBucketCount; ++b) {
    SCOPED_TRACE(b);
    const AsteroidBucketMesh m = asteroid_bucket_mesh(b);
    // Comparing with the serial build is enough, because the threaded ones have already been shown
    // to equal it.
    const SphereMeshData direct = make_asteroid_piece_mesh(kAsteroidShapes[m.shape], 3, m.piece, m.variant);
    ASSERT_EQ(direct.indices, serial[b].indices);
    ASSERT_EQ(direct.vertices.size(), serial[b].vertices.size());
    ASSERT_EQ(std::memcmp(direct.vertices.data(), serial[b].vertices.data(), direct.vertices.size() * sizeof(Vertex)),
              0);
  }
}

#if defined(__linux__)
// Pins this thread to the first `n` CPUs it may use and gives the old mask back
// when it goes.
class PinnedToCpus {
 public:
  // When the mask can't be read or holds fewer than n CPUs, ok_ stays false and the thread's
  // affinity is left alone. Pid 0 means the calling thread.
  explicit PinnedToCpus(int n) {
    CPU_ZERO(&saved_);
    ok_ = sched_getaffinity(0, sizeof(saved_), &saved_) == 0 && CPU_COUNT(&saved_) >= n;
    if (!ok_) return;
    cpu_set_t pinned;
    CPU_ZERO(&pinned);
    // Picks from the CPUs already allowed rather than from 0 upwards, as the allowed set may start
    // anywhere: from {2, 5, 7} with n = 2 it takes 2 and 5.
    for (int cpu = 0, taken = 0; cpu < CPU_SETSIZE && taken < n; ++cpu) {
      if (CPU_ISSET(cpu, &saved_)) {
        CPU_SET(cpu, &pinned);
        ++taken;
      }
    }
    ok_ = sched_setaffinity(0, sizeof(pinned), &pinned) == 0;
  }
  ~PinnedToCpus() {
    // Only a mask that was really changed is put back.
    if (ok_) sched_setaffinity(0, sizeof(saved_), &saved_);
  }
  // A copy would restore the saved mask a second time, at a moment of its own.
  PinnedToCpus(const PinnedToCpus&) = delete;
  PinnedToCpus& operator=(const PinnedToCpus&) = delete;
  bool ok() const { return ok_; }

 private:
  cpu_set_t saved_;
  bool ok_ = false;
};

// A process pinned to two CPUs once started eight workers, slower than four.
TEST(AsteroidBuckets, StartUpWorkersFollowTheCpusTheProcessMayUse) {
  for (const int cpus : {1, 2, 3}) {
    SCOPED_TRACE(cpus);
    // The pin lasts for one turn of the loop, also when continue is taken. If it lived longer, the
    // next count would be picked from the narrowed mask and find too few CPUs.
    const PinnedToCpus pin(cpus);
    if (!pin.ok()) continue;  // a machine with fewer CPUs cannot show this count
    EXPECT_EQ(asteroid_mesh_workers(), static_cast<unsigned>(cpus));
  }
  cpu_set_t mine;
  CPU_ZERO(&mine);
  ASSERT_EQ(sched_getaffinity(0, sizeof(mine), &mine), 0);
  // By now the original mask is back, so the count is whatever the machine allows, up to the cap:
  // 6 CPUs give 6 workers, 16 give 8.
  EXPECT_EQ(asteroid_mesh_workers(), std::min(static_cast<unsigned>(CPU_COUNT(&mine)), 8u));
}
#endif

// The direction is stored as given, so tests can pass long, tiny or zero vectors and see what the
// emitter makes of them.
AsteroidWound wound(glm::vec3 dir, float radius, float depth, float weight, float fresh) {
  AsteroidWound w;
  w.dir = dir;
  w.radius = radius;
  w.depth = depth;
  w.weight = weight;
  w.fresh = fresh;
  return w;
}

TEST(AsteroidRenderable, KeepsTheFourBestWoundsInDescendingScoreEarlierFirstOnTies) {
  // Scores 6*depth + weight: 5, 9, 9, 1, 7 (depth 0.5 gives 3).
  const std::vector<AsteroidWound> wounds = {
      wound({1, 0, 0}, 0.1f, 0.5f, 2.0f, 0.0f), wound({0, 2, 0}, 0.2f, 0.5f, 6.0f, 0.0f),
      wound({0, 0, 3}, 0.3f, 0.5f, 6.0f, 0.0f), wound({-1, 0, 0}, 0.4f, 0.1f, 0.4f, 0.0f),
      wound({0, -1, 0}, 0.25f, 0.5f, 4.0f, 0.0f)};
  AsteroidStaging s;
  emit_asteroid_renderable(s, 0, glm::vec3(0.0f), 1.0f, 0, 0, 0.0f, 0.0f, 0.0f, wounds);
  ASSERT_EQ(s.renderables.size(), 1u);
  const AsteroidRenderable& r = s.renderables[0];
  EXPECT_EQ(r.wound_count, 4u);
  // A record packs the unit direction in xyz and the radius in w, so {0, 2, 0} arrives as {0, 1,
  // 0}. The two wounds scoring 9 keep their input order, and the one scoring 1 is dropped.
  EXPECT_EQ(r.wounds[0], glm::vec4(0, 1, 0, 0.2f));
  EXPECT_EQ(r.wounds[1], glm::vec4(0, 0, 1, 0.3f));
  EXPECT_EQ(r.wounds[2], glm::vec4(0, -1, 0, 0.25f));
  EXPECT_EQ(r.wounds[3], glm::vec4(1, 0, 0, 0.1f));
  EXPECT_FLOAT_EQ(r.depths[3], 0.5f);
}

TEST(AsteroidRenderable, FreshnessDominatesAndIsClampedToOne) {
  // Without freshness the first wound would win easily, at 6 * 0.15 + 5 = 5.9 against 0.06 for the
  // others. Any freshness here outranks that, and the fresher of the two comes first. Stored
  // values are scaled: 0.1 becomes 0.5, while 0.5 reaches the limit of 1.
  const std::vector<AsteroidWound> wounds = {wound({1, 0, 0}, 0.1f, 0.15f, 5.0f, 0.0f),
                                             wound({0, 1, 0}, 0.1f, 0.01f, 0.0f, 0.1f),
                                             wound({0, 0, 1}, 0.1f, 0.01f, 0.0f, 0.5f)};
  AsteroidStaging s;
  emit_asteroid_renderable(s, 0, glm::vec3(0.0f), 1.0f, 0, 0, 0.0f, 0.0f, 0.0f, wounds);
  const AsteroidRenderable& r = s.renderables[0];
  EXPECT_EQ(r.wound_count, 3u);
  EXPECT_EQ(r.wounds[0], glm::vec4(0, 0, 1, 0.1f));
  EXPECT_FLOAT_EQ(r.fresh[0], 1.0f);
  EXPECT_FLOAT_EQ(r.fresh[1], 0.5f);
  EXPECT_FLOAT_EQ(r.fresh[2], 0.0f);
}

TEST(AsteroidRenderable, UnusableWoundsLeaveTheirSlotsZero) {
  // The NaN depth needs care in the emitter: every ordered comparison with NaN is false, so a test
  // for depth <= 0 alone would let it in.
  const std::vector<AsteroidWound> wounds = {
      wound({1, 0, 0}, 0.1f, 0.0f, 3.0f, 0.0f),           // no depth
      wound({1, 0, 0}, 0.0f, 0.1f, 3.0f, 0.0f),           // no radius
      wound({0, 0, 0}, 0.1f, 0.1f, 3.0f, 0.0f),           // no direction
      wound({1e-6f, 0, 0}, 0.1f, 0.1f, 3.0f, 0.0f),       // too short to normalise
      wound({1, 0, 0}, 0.1f, std::nanf(""), 3.0f, 0.0f),  // damaged
  };
  AsteroidStaging s;
  emit_asteroid_renderable(s, 0, glm::vec3(0.0f), 1.0f, 0, 0, 0.0f, 0.0f, 0.0f, wounds);
  const AsteroidRenderable& r = s.renderables[0];
  EXPECT_EQ(r.wound_count, 0u);
  // All four slots are checked, not just those below the count, so a rejected wound must leave
  // nothing behind.
  for (int k = 0; k < 4; ++k) {
    EXPECT_EQ(r.wounds[k], glm::vec4(0.0f));
    EXPECT_EQ(r.depths[k], 0.0f);
    EXPECT_EQ(r.fresh[k], 0.0f);
  }
}

TEST(AsteroidRenderable, ClampsTintFlashShieldAndHeat) {
  struct Case {
    std::uint8_t tint;
    float flash_s, shield, heat;
    std::uint32_t want_tint;
    float want_flash, want_shield, want_heat;
  };
  // A flash is full at 0.12 seconds, so 0.06 gives 0.5. Heat of 1.5 comes out as 0.5, and 5 is
  // held at 1. The last row needs NaN turned into 0, which a plain std::clamp would not do, as its
  // comparisons with NaN are false.
  for (const Case& c : {Case{7, 0.06f, 0.5f, 1.5f, 2, 0.5f, 0.5f, 0.5f}, Case{1, 1.0f, 3.0f, 5.0f, 1, 1, 1, 1},
                        Case{0, -1.0f, -2.0f, -1.0f, 0, 0, 0, 0},
                        Case{2, std::nanf(""), std::nanf(""), std::nanf(""), 2, 0, 0, 0}}) {
    SCOPED_TRACE(int(c.tint));
    AsteroidStaging s;
    emit_asteroid_renderable(s, 3, glm::vec3(0.0f), 1.0f, 0, c.tint, c.flash_s, c.shield, c.heat, {});
    const AsteroidRenderable& r = s.renderables[0];
    EXPECT_EQ(r.tint, c.want_tint);
    EXPECT_FLOAT_EQ(r.flash, c.want_flash);
    EXPECT_FLOAT_EQ(r.shield, c.want_shield);
    EXPECT_FLOAT_EQ(r.heat, c.want_heat);
    EXPECT_EQ(r.transform_index, 3u);
  }
}

// Fields not set here keep their defaults, and the tests rely on the default piece meaning a whole
// body.
Asteroid body(std::uint8_t shape, AsteroidMaterial material, float radius) {
  Asteroid a;
  a.state = AsteroidState::Orbiting;
  a.shape = shape;
  a.material = material;
  a.radius = radius;
  a.position = {0.0f, 2.48f, 0.0f};
  return a;
}

TEST(AsteroidFlatten, OneTransformPerAsteroidAndOneRenderablePerBodyOrLobe) {
  AsteroidPool pool;
  Asteroid simple = body(4, AsteroidMaterial::Rock, 0.3f);
  simple.wounds = {wound({0, 0, 2}, 0.2f, 0.1f, 1.0f, 0.0f)};
  simple.hit_flash = 0.12f;
  pool.push_back(simple);

  Asteroid compound = body(8, AsteroidMaterial::Gold, 0.5f);
  compound.flags = asteroid_flag(AsteroidFlags::Shielded);
  compound.shield_charges = 10.0f;
  compound.piece = 2;  // lobes never use piece buckets
  // The lobes take the place of the body, so this asteroid yields three renderables that share one
  // transform.
  for (int k = 0; k < 3; ++k) {
    AsteroidLobe lobe;
    lobe.offset = {0.1f * float(k), 0.0f, 0.0f};
    lobe.radius = 0.2f + 0.01f * float(k);
    // The last lobe gets shape 40, out of range on purpose, and must end up in bucket 17.
    lobe.shape = static_cast<std::uint8_t>(k == 2 ? 40 : 7 + k);
    lobe.tint = static_cast<std::uint8_t>(k);
    lobe.flash = k == 1 ? 0.06f : 0.0f;
    if (k == 0) lobe.wounds = {wound({1, 0, 0}, 0.1f, 0.1f, 0.0f, 0.0f)};
    compound.lobes.push_back(lobe);
  }
  pool.push_back(compound);

  Asteroid cut = body(20, AsteroidMaterial::Ice, 0.2f);
  cut.piece = 2;
  cut.cut_variant = 9;
  cut.flags = 0;
  cut.shield_charges = 10.0f;  // no Shielded flag: no shield
  pool.push_back(cut);
  // Heat is kept by the pool, not by the asteroid; index 2 is the one just pushed.
  pool.heat[2] = 1.5f;

  AsteroidStaging s;
  flatten_asteroid_pool(pool, s);
  ASSERT_EQ(s.transforms.size(), 3u);
  // One for the simple body, three for the lobes and one for the cut piece.
  ASSERT_EQ(s.renderables.size(), 5u);

  // The material travels as a float: Gold is 1 and Ice is 2.
  EXPECT_EQ(s.transforms[1].material, 1.0f);
  EXPECT_EQ(s.transforms[2].material, 2.0f);
  EXPECT_EQ(s.transforms[0].position, glm::vec3(0.0f, 2.48f, 0.0f));

  const AsteroidRenderable& r0 = s.renderables[0];
  EXPECT_EQ(r0.transform_index, 0u);
  EXPECT_EQ(r0.offset, glm::vec3(0.0f));
  EXPECT_FLOAT_EQ(r0.scale, 0.3f);
  EXPECT_EQ(r0.bucket, 4u);
  EXPECT_EQ(r0.wound_count, 1u);
  EXPECT_EQ(r0.wounds[0], glm::vec4(0, 0, 1, 0.2f));
  EXPECT_FLOAT_EQ(r0.flash, 1.0f);
  EXPECT_EQ(r0.shield, 0.0f);

  for (int k = 0; k < 3; ++k) {
    SCOPED_TRACE(k);
    const AsteroidRenderable& r = s.renderables[1 + k];
    EXPECT_EQ(r.transform_index, 1u);
    EXPECT_EQ(r.offset, compound.lobes[k].offset);
    EXPECT_FLOAT_EQ(r.scale, compound.lobes[k].radius);
    EXPECT_EQ(r.tint, static_cast<std::uint32_t>(k));
    // The shield belongs to the whole asteroid, so every lobe shows it, held at 1 for 10 charges.
    // Wounds, tint and flash come from each lobe itself.
    EXPECT_FLOAT_EQ(r.shield, 1.0f);
    EXPECT_EQ(r.wound_count, k == 0 ? 1u : 0u);
    EXPECT_FLOAT_EQ(r.flash, k == 1 ? 0.5f : 0.0f);
  }
  EXPECT_EQ(s.renderables[1].bucket, 7u);
  EXPECT_EQ(s.renderables[2].bucket, 8u);
  EXPECT_EQ(s.renderables[3].bucket, 17u);

  const AsteroidRenderable& r4 = s.renderables[4];
  EXPECT_EQ(r4.transform_index, 2u);
  // Shape 20 is clamped to 17 and variant 9 to 3, which gives 18 + 204 + 4 + 3 = 229.
  EXPECT_EQ(r4.bucket, 18u + 12u * 17u + 4u * 1u + 3u);
  EXPECT_EQ(r4.shield, 0.0f);
  EXPECT_FLOAT_EQ(r4.heat, 0.5f);

  // Buckets in order of first use, each once.
  EXPECT_EQ(s.used_buckets, (std::vector<std::uint16_t>{4, 7, 8, 17, 18 + 12 * 17 + 4 + 3}));
  // Beside the ordered list there is a flag per bucket; bucket 5 was not drawn from, so its flag
  // stays 0.
  EXPECT_EQ(s.used[4], 1);
  EXPECT_EQ(s.used[5], 0);

  // A second flatten starts from scratch.
  AsteroidPool one;
  one.push_back(body(4, AsteroidMaterial::Rock, 0.3f));
  flatten_asteroid_pool(one, s);
  EXPECT_EQ(s.transforms.size(), 1u);
  EXPECT_EQ(s.renderables.size(), 1u);
  EXPECT_EQ(s.used_buckets, (std::vector<std::uint16_t>{4}));
  // The compound's first lobe had set this flag, so the flags must be cleared along with the list.
  EXPECT_EQ(s.used[7], 0);
}

TEST(AsteroidFlatten, RotationColumnsAreThoseOfTheQuaternion) {
  // GLM's quaternion constructor takes w first by default, so the first case is the identity. The
  // axis of the second is normalised because angleAxis expects a unit vector.
  for (const glm::quat q : {glm::quat(1, 0, 0, 0), glm::angleAxis(0.7f, glm::normalize(glm::vec3(1, 2, 3))),
                            glm::angleAxis(3.0f, glm::vec3(0, 0, 1))}) {
    glm::vec3 c0, c1, c2;
    asteroid_rotation_columns(q, c0, c1, c2);
    const glm::mat3 m = glm::mat3_cast(q);
    for (int k = 0; k < 3; ++k) {
      // GLM matrices are indexed by column first, so m[0] is the whole first column; reading it as
      // a row would compare against the inverse rotation.
      EXPECT_NEAR(c0[k], m[0][k], 1e-6f);
      EXPECT_NEAR(c1[k], m[1][k], 1e-6f);
      EXPECT_NEAR(c2[k], m[2][k], 1e-6f);
    }
  }
}

}  // namespace
}  // namespace zelvo
