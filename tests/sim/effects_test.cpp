/*
 * Checks the two fixed-size effect pools, particles and shockwaves, and the ageing step that
 * serves both. A pool appends until it is full and then overwrites at its cursor, while ageing
 * moves particles, advances shockwaves and removes what has run out. The cursor moves only on an
 * overwrite, not on an append or a removal, and several tests hang on that rule. Records carry a
 * tag in a spare field or in their position, so the tests can tell which one ended up in which
 * slot.
 */
#include "sim/effects.h"

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

namespace zelvo {
namespace {

ParticleSpawn tagged(float tag, float life = 1.0f) {
  ParticleSpawn s;
  s.extra = tag;  // identifies the record in the ring
  s.life = life;
  return s;
}

TEST(ParticleRing, FillsThenOverwritesFromTheCursorAndWraps) {
  ParticlePool pool;
  for (int i = 0; i < 1024; ++i) pool.spawn(tagged(static_cast<float>(i)));
  ASSERT_EQ(pool.items.size(), 1024u);
  EXPECT_EQ(pool.cursor, 0u);

  // The pool is full, so this one replaces the oldest record in slot 0 and moves the cursor to 1.
  pool.spawn(tagged(5000.0f));  // the 1025th
  EXPECT_EQ(pool.items.size(), 1024u);
  EXPECT_EQ(pool.items[0].extra, 5000.0f);
  EXPECT_EQ(pool.items[1].extra, 1.0f);
  EXPECT_EQ(pool.cursor, 1u);

  // These 1023 overwrites fill slots 1 to 1023, the last with 5000 + 1023 = 6023, and bring the
  // cursor round to 0 again.
  for (int i = 1; i < 1024; ++i) pool.spawn(tagged(5000.0f + static_cast<float>(i)));
  EXPECT_EQ(pool.cursor, 0u);
  EXPECT_EQ(pool.items[1023].extra, 6023.0f);
  EXPECT_EQ(pool.items.size(), 1024u);
}

TEST(ParticleRing, AfterExpiryAppendsFirstThenOverwritesAtTheOldCursor) {
  ParticlePool pool;
  // Records 0..1023; the even ones expire sooner.
  for (int i = 0; i < 1024; ++i) pool.spawn(tagged(static_cast<float>(i), i % 2 == 0 ? 0.1f : 1.0f));
  // The pool is already full, so these replace records 0, 1 and 2. Record 1 was one of the
  // long-lived ones, which leaves 511 odd records instead of 512.
  for (int i = 0; i < 3; ++i) pool.spawn(tagged(2000.0f + static_cast<float>(i), 1.0f));
  ASSERT_EQ(pool.cursor, 3u);  // slots 0..2 overwritten by long-lived records

  ShockwavePool shockwaves;
  age_effects(pool, shockwaves, 0.1f);
  // Slots 0..2 hold 2000..2002, then the odd records 3, 5, ..., 1023 in order.
  ASSERT_EQ(pool.items.size(), 3u + 511u);
  EXPECT_EQ(pool.items[0].extra, 2000.0f);
  EXPECT_EQ(pool.items[2].extra, 2002.0f);
  // Removal closes the gaps without reordering: slot 3 holds record 3 and slot 513 holds record
  // 1023.
  for (std::size_t k = 3; k < pool.items.size(); ++k)
    ASSERT_EQ(pool.items[k].extra, static_cast<float>(2 * (k - 3) + 3)) << k;
  EXPECT_EQ(pool.cursor, 3u) << "removal does not move the cursor";

  // Appends until full again, then overwrites from slot 3, not 0.
  const std::size_t room = 1024 - pool.items.size();
  // There is room for 510 records. Appending them leaves the cursor at 3, so the next overwrite
  // hits slot 3 although slot 0 holds an older record.
  for (std::size_t i = 0; i < room; ++i) pool.spawn(tagged(3000.0f));
  EXPECT_EQ(pool.items.size(), 1024u);
  EXPECT_EQ(pool.cursor, 3u);
  pool.spawn(tagged(4000.0f));
  EXPECT_EQ(pool.items[3].extra, 4000.0f);
  EXPECT_EQ(pool.items[0].extra, 2000.0f);
  EXPECT_EQ(pool.cursor, 4u);
}

TEST(ParticleRing, SpawnSetsMaxLifeAndWholeRecordsKeepTheirs) {
  ParticlePool pool;
  // A life of zero or less is stored as given, but max_life then becomes 1.0 instead of copying
  // it. push, unlike spawn, takes max_life as it stands in the record.
  pool.spawn(tagged(0.0f, 0.0f));
  pool.spawn(tagged(1.0f, -2.0f));
  pool.spawn(tagged(2.0f, 0.35f));
  EXPECT_EQ(pool.items[0].max_life, 1.0f);
  EXPECT_EQ(pool.items[1].max_life, 1.0f);
  EXPECT_EQ(pool.items[2].max_life, 0.35f);
  EXPECT_EQ(pool.items[2].life, 0.35f);

  Particle whole;
  whole.life = 0.2f;
  whole.max_life = 0.9f;
  pool.push(whole);
  EXPECT_EQ(pool.items[3].max_life, 0.9f);

  ShockwavePool shockwaves;
  age_effects(pool, shockwaves, 0.01f);
  ASSERT_EQ(pool.items.size(), 2u) << "life 0 and below go at the next ageing";
  EXPECT_EQ(pool.items[0].extra, 2.0f);
}

TEST(ParticleRing, AgeingMovesAndRemovesAtExactlyZero) {
  ParticlePool pool;
  ParticleSpawn s;
  // Life and step are exact in binary, so 0.5 - 0.25 - 0.25 is exactly 0 and the test really hits
  // the boundary: a particle with no life left goes, not just one below zero.
  s.life = 0.5f;
  s.velocity = {2.0f, 0.0f, -4.0f};
  pool.spawn(s);
  ShockwavePool shockwaves;
  age_effects(pool, shockwaves, 0.25f);
  ASSERT_EQ(pool.items.size(), 1u);
  EXPECT_EQ(pool.items[0].position, glm::vec3(0.5f, 0.0f, -1.0f));
  EXPECT_EQ(pool.items[0].life, 0.25f);
  age_effects(pool, shockwaves, 0.25f);
  EXPECT_TRUE(pool.items.empty());
}

TEST(ShockwaveRing, EmitShockwaveSizesByStrength) {
  struct Case {
    float size, strength;
    float start, end_factor, lifetime, stored;
  };
  // The rows fit a start radius of 0.85 * size but at least 0.05, an end factor of 3.5 + 2.5 * s
  // and a lifetime of 0.22 + 0.16 * s, with s the strength held to 0..1.5. The stored strength has
  // its own range, 0.1..2. Strength 3 thus gives 7.25 and 0.46 from s = 1.5, yet stores 2.
  const Case cases[] = {
      {1.0f, 3.0f, 0.85f, 7.25f, 0.46f, 2.0f},
      {1.0f, -1.0f, 0.85f, 3.5f, 0.22f, 0.1f},
      {0.0f, 1.0f, 0.05f, 6.0f, 0.38f, 1.0f},
      {0.2f, 0.8f, 0.17f, 5.5f, 0.348f, 0.8f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.strength);
    ShockwavePool pool;
    emit_shockwave(pool, {1, 2, 3}, c.size, {0.5f, 0.6f, 0.7f}, c.strength);
    ASSERT_EQ(pool.items.size(), 1u);
    const Shockwave& s = pool.items[0];
    EXPECT_FLOAT_EQ(s.start_radius, c.start);
    EXPECT_FLOAT_EQ(s.end_radius, c.end_factor * s.start_radius);
    EXPECT_FLOAT_EQ(s.lifetime, c.lifetime);
    EXPECT_EQ(s.strength, c.stored);
    EXPECT_EQ(s.age, 0.0f);
    EXPECT_EQ(s.position, glm::vec3(1, 2, 3));
    EXPECT_EQ(s.color, glm::vec3(0.5f, 0.6f, 0.7f));
  }
}

TEST(ShockwaveRing, HoldsThirtyTwoAndRotates) {
  ShockwavePool pool;
  // Waves 32 to 39 overwrite slots 0 to 7, so slot 8 still holds wave 8 and is the next to go.
  for (int i = 0; i < 40; ++i) emit_shockwave(pool, {static_cast<float>(i), 0, 0}, 1.0f, {}, 1.0f);
  ASSERT_EQ(pool.items.size(), 32u);
  EXPECT_EQ(pool.cursor, 8u);
  EXPECT_EQ(pool.items[0].position.x, 32.0f);
  EXPECT_EQ(pool.items[7].position.x, 39.0f);
  EXPECT_EQ(pool.items[8].position.x, 8.0f);
}

TEST(ShockwaveRing, RemovedWhenAgeReachesLifetimeOthersKeepOrder) {
  ShockwavePool pool;
  ParticlePool particles;
  // The lifetime doubles as a tag in position.x. Both 0.25 waves reach their lifetime in the one
  // step below, and the rest must close up in their old order.
  for (float lifetime : {0.5f, 0.25f, 1.0f, 0.25f, 0.75f}) {
    Shockwave s;
    s.lifetime = lifetime;
    s.position.x = lifetime;
    pool.push(s);
  }
  age_effects(particles, pool, 0.25f);
  ASSERT_EQ(pool.items.size(), 3u);
  EXPECT_EQ(pool.items[0].position.x, 0.5f);
  EXPECT_EQ(pool.items[1].position.x, 1.0f);
  EXPECT_EQ(pool.items[2].position.x, 0.75f);
  EXPECT_EQ(pool.items[0].age, 0.25f);
}

TEST(EffectAgeing, ZeroNegativeOrNonFiniteStepChangesNothing) {
  // NaN needs its own case because it compares false with everything: a plain dt <= 0 test would
  // let it through and spoil positions and ages.
  for (float dt : {0.0f, -1.0f, std::numeric_limits<float>::quiet_NaN()}) {
    ParticlePool particles;
    ShockwavePool shockwaves;
    ParticleSpawn s;
    s.life = 0.0f;  // would be removed by any real ageing
    s.velocity = {1, 1, 1};
    particles.spawn(s);
    emit_shockwave(shockwaves, {}, 1.0f, {}, 1.0f);
    age_effects(particles, shockwaves, dt);
    ASSERT_EQ(particles.items.size(), 1u);
    EXPECT_EQ(particles.items[0].position, glm::vec3(0.0f));
    ASSERT_EQ(shockwaves.items.size(), 1u);
    EXPECT_EQ(shockwaves.items[0].age, 0.0f);
  }
}

}  // namespace
}  // namespace zelvo
