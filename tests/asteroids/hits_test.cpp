#include "asteroids/hits.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include <glm/geometric.hpp>
#include <glm/gtc/quaternion.hpp>
#include <gtest/gtest.h>

#include "asteroids/spawning.h"
#include "sim/random.h"

namespace zelvo {
namespace {

// ------------------------------------------------------------ swept test

TEST(SweptHit, SegmentAgainstInflatedSphere) {
  struct Case {
    const char* what;
    glm::vec3 a, b, centre;
    float radius;
    bool hit;
    glm::vec3 point, normal;
  };
  const glm::vec3 c{0, 0, 0};
  const glm::vec3 x{1, 0, 0};
  const Case cases[] = {
      {"no radius", {-2, 0, 0}, {2, 0, 0}, c, 0.0f, false, {0, 0, 0}, x},
      {"negative radius", {-2, 0, 0}, {2, 0, 0}, c, -1.0f, false, {0, 0, 0}, x},
      {"crossing: first contact", {-2, 0, 0}, {2, 0, 0}, c, 0.96f, true, {-1, 0, 0}, {-1, 0, 0}},
      {"starts inside: hit at start", {0, 0.5f, 0}, {5, 5, 5}, c, 0.96f, true, {0, 0.5f, 0}, {0, 1, 0}},
      {"starts at the centre", {0, 0, 0}, {1, 0, 0}, c, 0.5f, true, {0, 0, 0}, x},
      {"did not move, outside", {0, 3, 0}, {0, 3, 0}, c, 0.96f, false, {0, 0, 0}, x},
      {"stops short", {-3, 0, 0}, {-2, 0, 0}, c, 0.96f, false, {0, 0, 0}, x},
      {"moving away", {-2, 0, 0}, {-3, 0, 0}, c, 0.96f, false, {0, 0, 0}, x},
      {"passes beside", {-2, 1.1f, 0}, {2, 1.1f, 0}, c, 0.96f, false, {0, 0, 0}, x},
      {"grazes within the margin", {-2, 0.99f, 0}, {2, 0.99f, 0}, c, 0.96f, true, {0, 0, 0}, {0, 1, 0}},
  };
  for (const Case& t : cases) {
    SCOPED_TRACE(t.what);
    const AsteroidSweptHit h = swept_projectile_asteroid_hit(t.a, t.b, t.centre, t.radius);
    EXPECT_EQ(h.hit != 0, t.hit);
    if (std::string(t.what) == "grazes within the margin") {
      EXPECT_NEAR(h.normal.y, 0.99f, 0.01f);
      continue;
    }
    EXPECT_NEAR(h.point.x, t.point.x, 1e-5f);
    EXPECT_NEAR(h.point.y, t.point.y, 1e-5f);
    EXPECT_NEAR(h.normal.x, t.normal.x, 1e-5f);
    EXPECT_NEAR(h.normal.y, t.normal.y, 1e-5f);
  }
}

// ------------------------------------------------------------ lobes

AsteroidPool lobed_body(glm::quat orientation = glm::quat(1, 0, 0, 0)) {
  AsteroidPool pool;
  Asteroid a;
  a.state = AsteroidState::Orbiting;
  a.position = {0, 2.48f, 0};
  a.radius = 0.5f;
  a.hp = 6.0f;
  a.orientation = orientation;
  AsteroidLobe l0;
  l0.offset = {-0.3f, 0, 0};
  l0.radius = 0.2f;
  l0.hp = 3;
  l0.id = 1;
  AsteroidLobe l1 = l0;
  l1.offset = {0.3f, 0, 0};
  l1.id = 2;
  a.lobes = {l0, l1};
  pool.push_back(a);
  return pool;
}

TEST(PickHitLobe, NearestContactAlongTheSegmentWins) {
  AsteroidPool pool = lobed_body();
  AsteroidSweptHit out;
  // From +X toward -X: lobe 1 (at +0.3) is met first although listed second.
  const glm::vec3 a{2, 2.48f, 0}, b{-2, 2.48f, 0};
  EXPECT_EQ(pick_hit_lobe(pool, 0, a, b, &out), 1);
  EXPECT_EQ(out.hit, 1);
  EXPECT_NEAR(out.point.x, 0.3f + 0.24f, 1e-5f);
  EXPECT_NEAR(out.normal.x, 1.0f, 1e-5f);
  EXPECT_EQ(pick_hit_lobe(pool, 0, b, a, &out), 0);
}

TEST(PickHitLobe, OrientationTurnsTheOffsets) {
  // A quarter turn about Z takes the lobe offsets from the X axis to the Y axis.
  const glm::quat q = glm::angleAxis(1.5707964f, glm::vec3(0, 0, 1));
  AsteroidPool pool = lobed_body(q);
  AsteroidSweptHit out;
  const glm::vec3 a{0, 2.48f + 2, 0}, b{0, 2.48f - 2, 0};
  EXPECT_EQ(pick_hit_lobe(pool, 0, a, b, &out), 1);
  EXPECT_NEAR(out.point.y, 2.48f + 0.54f, 1e-4f);
}

TEST(PickHitLobe, BetweenTheLobesTakesTheNearestSurface) {
  AsteroidPool pool = lobed_body();
  AsteroidSweptHit out;
  // Passes along Z through x = 0.05, between the inflated lobe spheres.
  const glm::vec3 a{0.05f, 2.48f, -2}, b{0.05f, 2.48f, 2};
  EXPECT_EQ(pick_hit_lobe(pool, 0, a, b, &out), 1);
  EXPECT_EQ(out.hit, 1);
  EXPECT_NEAR(out.normal.x, -1.0f, 1e-5f);
  EXPECT_NEAR(out.point.x, 0.3f - 0.2f, 1e-5f) << "on the lobe surface, without the margin";
}

TEST(PickHitLobe, NoLobesOrNoEntryLeavesTheOutputAlone) {
  AsteroidPool pool;
  pool.push_back(Asteroid{});
  AsteroidSweptHit out;
  out.point = {7, 7, 7};
  EXPECT_EQ(pick_hit_lobe(pool, 0, {0, 0, 0}, {1, 0, 0}, &out), -1);
  EXPECT_EQ(pick_hit_lobe(pool, 3, {0, 0, 0}, {1, 0, 0}, &out), -1);
  EXPECT_EQ(out.point, glm::vec3(7, 7, 7));
}

// ------------------------------------------------------------ wounds

TEST(RecordWoundInto, MergesNearbyHitsAndKeepsSix) {
  std::vector<AsteroidWound> wounds;
  detail::record_wound_into(wounds, {0, 1, 0}, 0.242f, 1.0f, 0.09f);
  ASSERT_EQ(wounds.size(), 1u);
  EXPECT_EQ(wounds[0].radius, 0.242f);
  EXPECT_EQ(wounds[0].weight, 1.0f);
  EXPECT_EQ(wounds[0].depth, 0.09f);
  EXPECT_EQ(wounds[0].fresh, 0.2f);

  wounds[0].fresh = 0.0f;
  detail::record_wound_into(wounds, {0, 1, 0}, 0.242f, 2.0f, 0.18f);
  ASSERT_EQ(wounds.size(), 1u) << "same direction: one wound";
  EXPECT_EQ(wounds[0].weight, 3.0f);
  EXPECT_FLOAT_EQ(wounds[0].radius, 0.242f + 0.018f * 1.0f);
  EXPECT_EQ(wounds[0].depth, 0.15f) << "capped";
  EXPECT_EQ(wounds[0].fresh, 0.2f);

  detail::record_wound_into(wounds, {1, 0, 0}, 0.242f, 1.0f, 0.09f);
  EXPECT_EQ(wounds.size(), 2u) << "90 degrees apart: two wounds";

  for (int k = 0; k < 10; ++k) detail::record_wound_into(wounds, {0, 1, 0}, 0.242f, 10.0f, 0.09f);
  EXPECT_EQ(wounds[0].radius, 0.3f);
  EXPECT_EQ(wounds[0].depth, 0.15f);

  // Fill to six with distinct directions, then a seventh: the first wound of
  // least weight goes, here the new light one itself.
  const glm::vec3 dirs[] = {{-1, 0, 0}, {0, 0, 1}, {0, 0, -1}, {0, -1, 0}};
  for (const glm::vec3& d : dirs) detail::record_wound_into(wounds, d, 0.114f, 2.0f, 0.0f);
  ASSERT_EQ(wounds.size(), 6u);
  detail::record_wound_into(wounds, glm::normalize(glm::vec3(1, 1, 1)), 0.114f, 0.5f, 0.0f);
  ASSERT_EQ(wounds.size(), 6u);
  for (const AsteroidWound& w : wounds) EXPECT_NE(w.weight, 0.5f);
  // A heavier seventh pushes out the lightest old one (the +X wound, weight 1).
  detail::record_wound_into(wounds, glm::normalize(glm::vec3(1, 1, 1)), 0.114f, 5.0f, 0.0f);
  ASSERT_EQ(wounds.size(), 6u);
  EXPECT_EQ(wounds.back().weight, 5.0f);
  for (const AsteroidWound& w : wounds) EXPECT_NE(w.dir, glm::vec3(1, 0, 0));
}

TEST(RecordAsteroidWound, BodyFrameDirectionFlashAndGuards) {
  AsteroidPool pool;
  Asteroid a;
  a.orientation = glm::angleAxis(1.5707964f, glm::vec3(0, 0, 1));  // body +X is world +Y
  pool.push_back(a);
  record_asteroid_wound(pool, 0, {0, 3, 0}, WeaponType::Orbital, 1.0f, true);
  ASSERT_EQ(pool.wounds[0].size(), 1u);
  EXPECT_NEAR(pool.wounds[0][0].dir.x, 1.0f, 1e-5f);
  EXPECT_EQ(pool.wounds[0][0].radius, 0.242f);
  EXPECT_EQ(pool.hit_flash[0], 0.12f);

  record_asteroid_wound(pool, 0, {0, 0, 1}, WeaponType::Beam, 0.0f, true);
  record_asteroid_wound(pool, 0, {0, 0, 0}, WeaponType::Beam, 1.0f, true);
  record_asteroid_wound(pool, 5, {0, 0, 1}, WeaponType::Beam, 1.0f, true);
  EXPECT_EQ(pool.wounds[0].size(), 1u);

  AsteroidPool lobed = lobed_body();
  record_asteroid_lobe_wound(lobed, 0, 1, {0, 0, 1}, WeaponType::Beam, 0.5f, false);
  EXPECT_EQ(lobed.lobes[0][1].hp, 2.5f);
  EXPECT_EQ(lobed.lobes[0][1].wounds[0].radius, 0.114f);
  EXPECT_EQ(lobed.lobes[0][1].flash, 0.0f) << "unmatched: no flash";
  record_asteroid_lobe_wound(lobed, 0, 2, {0, 0, 1}, WeaponType::Beam, 0.5f, true);  // no such lobe
  EXPECT_TRUE(lobed.wounds[0].empty());
}

// ------------------------------------------------------------ grid

TEST(AsteroidGrid, CellKeysAndBuckets) {
  EXPECT_EQ(detail::asteroid_cell_coord(0.0f), 0);
  EXPECT_EQ(detail::asteroid_cell_coord(0.49f), 0);
  EXPECT_EQ(detail::asteroid_cell_coord(0.5f), 1);
  EXPECT_EQ(detail::asteroid_cell_coord(-0.01f), -1);
  EXPECT_EQ(detail::asteroid_cell_coord(std::numeric_limits<float>::quiet_NaN()), 0);
  EXPECT_EQ(detail::asteroid_cell_coord(1e30f), std::numeric_limits<std::int32_t>::max());
  // Keys worked by hand: each field is the cell plus 2^20 (0x100000), x in
  // bits 0-20, y in 21-41, z in 42-62.
  EXPECT_EQ(detail::asteroid_cell_key(0, 0, 0), 0x4000020000100000ull);
  EXPECT_EQ(detail::asteroid_cell_key(-(1 << 20), 0, 0), 0x4000020000000000ull);
  EXPECT_EQ(detail::asteroid_cell_key(1, 2, 3), 0x40000e0000500001ull);
  EXPECT_EQ(detail::asteroid_cell_key(-1, -1, -1), 0x3ffffdffffefffffull);
  // Buckets worked by hand. Key 5: 5 >> 33 is 0; 5 * 0xff51afd7ed558ccd wraps
  // to 0xfc986f37a2abc001; xor with its top 31 bits (0x7e4c379b) gives
  // 0xfc986f37dce7f79a, whose low 13 bits are 0x179a = 6042.
  EXPECT_EQ(detail::asteroid_cell_bucket(5), 6042u);
  // Key of cell (1, 2, 3): 0x40000e0000500001 ^ 0x20000700 = 0x40000e0020500701;
  // times the constant: 0x19f8a9aae43f27cd; xor 0xcfc54d5: ...e8c37318, low 13
  // bits 0x1318 = 4888.
  EXPECT_EQ(detail::asteroid_cell_bucket(0x40000e0000500001ull), 4888u);
  EXPECT_LT(detail::asteroid_cell_bucket(~0ull), 8192u);
}

TEST(AsteroidGrid, CandidatesHoldEveryBodyAScanWouldHit) {
  // Seeded fields of spawned bodies (shell, far approach and a few at negative
  // and cell-boundary coordinates) against shots of many lengths: the grid's
  // candidates are sorted, unique, and include every body the swept test hits.
  for (std::uint32_t seed = 1; seed <= 12; ++seed) {
    SCOPED_TRACE(seed);
    std::mt19937 rng(seed);
    AsteroidPool pool;
    const int count = 50 + static_cast<int>(seed) * 40;
    for (int k = 0; k < count; ++k) {
      AsteroidSpec spec;
      spec.state = k % 5 == 0 ? AsteroidState::Approaching : AsteroidState::Orbiting;
      spec.material = static_cast<AsteroidMaterial>(k % 3);
      spec.radius = uniform_float(rng, 0.1f, 0.5f);
      spec.direction = random_unit_direction(rng);
      spec.distance = uniform_float(rng, 3.0f, 15.0f);
      spawn_asteroid(pool, spec, rng);
    }
    pool.radius[3] = -1.0f;  // killed: never entered
    pool.position[4] = {-0.5f, 0.0f, 0.25f};  // exactly on cell boundaries
    AsteroidSpatialHash hash;
    detail::rebuild_asteroid_grid(hash, pool);
    EXPECT_EQ(hash.entries.size(), pool.size() - 1);
    std::vector<std::uint32_t> candidates;
    for (int shot = 0; shot < 300; ++shot) {
      const glm::vec3 start = uniform_float(rng, 0.0f, 6.0f) * random_unit_direction(rng);
      const float length = shot % 10 == 0 ? uniform_float(rng, 2.0f, 40.0f) : uniform_float(rng, 0.0f, 0.6f);
      const glm::vec3 end = start + length * random_unit_direction(rng);
      detail::gather_asteroid_candidates(hash, start, end, candidates);
      ASSERT_TRUE(std::is_sorted(candidates.begin(), candidates.end()));
      ASSERT_EQ(std::adjacent_find(candidates.begin(), candidates.end()), candidates.end());
      for (std::size_t i = 0; i < pool.size(); ++i) {
        if (swept_projectile_asteroid_hit(start, end, pool.position[i], pool.radius[i]).hit == 0) continue;
        ASSERT_TRUE(std::binary_search(candidates.begin(), candidates.end(), static_cast<std::uint32_t>(i)))
            << "shot " << shot << " misses body " << i;
      }
      ASSERT_FALSE(std::binary_search(candidates.begin(), candidates.end(), 3u));
    }
  }
}

// ------------------------------------------------------------ the pass

struct Scene {
  AsteroidPool live;
  AsteroidPool staging;
  ParticlePool particles;
  ShockwavePool shockwaves;
  std::vector<PickupSpawn> drops;
  std::vector<Projectile> shots;
  std::mt19937 rng{77};

  // A plain body without lobes on the shell.
  std::size_t add_body(glm::vec3 pos, AsteroidMaterial material, float hp, float radius = 0.2f,
                       std::uint32_t flags = 0) {
    Asteroid a;
    a.state = AsteroidState::Orbiting;
    a.position = pos;
    a.radius = radius;
    a.hp = hp;
    a.material = material;
    a.flags = flags;
    if (has_asteroid_flag(flags, AsteroidFlags::Shielded)) a.shield_charges = 5;
    live.push_back(a);
    return live.size() - 1;
  }

  Projectile& add_shot(WeaponType w, glm::vec3 from, glm::vec3 to, std::int8_t pierce = 0) {
    Projectile p;
    p.weapon = w;
    p.previous_position = from;
    p.position = to;
    p.life = 1.0f;
    p.pierce = pierce;
    shots.push_back(p);
    return shots.back();
  }

  std::size_t run(float heat_cap = 3.0f, bool no_damage = false) {
    return resolve_projectile_asteroid_hits(shots, live, particles, shockwaves, rng, staging, drops, heat_cap,
                                            no_damage);
  }
};

TEST(HitPass, NothingToDoLeavesEverythingAlone) {
  Scene s;
  s.staging.push_back(Asteroid{});
  Projectile& dead = s.add_shot(WeaponType::Orbital, {0, 0, 0}, {1, 0, 0});
  dead.life = -1.0f;
  EXPECT_EQ(s.run(), 0u);  // empty live pool
  EXPECT_EQ(s.shots.size(), 1u);
  EXPECT_EQ(s.staging.size(), 1u);

  Scene t;
  t.add_body({0, 2.48f, 0}, AsteroidMaterial::Rock, 3);
  t.staging.push_back(Asteroid{});
  EXPECT_EQ(t.run(), 0u);  // no shots
  EXPECT_EQ(t.staging.size(), 1u);
  EXPECT_EQ(t.live.size(), 1u);
}

TEST(HitPass, LowerIndexFirstAndANonKillConsumesTheShot) {
  Scene s;
  // The shot flies along +X through both; index 0 lies farther along.
  s.add_body({1.0f, 2.48f, 0}, AsteroidMaterial::Rock, 10);
  s.add_body({0.0f, 2.48f, 0}, AsteroidMaterial::Rock, 10);
  s.add_shot(WeaponType::Orbital, {-1, 2.48f, 0}, {2, 2.48f, 0}, 3);
  EXPECT_EQ(s.run(), 0u);
  EXPECT_EQ(s.live.hp[0], 7.0f);
  EXPECT_EQ(s.live.hp[1], 10.0f);
  EXPECT_TRUE(s.shots.empty()) << "consumed despite pierce";
  EXPECT_EQ(s.live.wounds[0].size(), 1u);
  EXPECT_EQ(s.live.hit_flash[0], 0.12f) << "matched pair flashes";
  EXPECT_FALSE(s.particles.items.empty());
}

TEST(HitPass, PierceCarriesTheShotThroughKills) {
  Scene s;
  s.add_body({0.0f, 2.48f, 0}, AsteroidMaterial::Rock, 3, 0.2f);
  s.add_body({1.0f, 2.48f, 0}, AsteroidMaterial::Rock, 3, 0.3f);
  s.add_body({2.0f, 2.48f, 0}, AsteroidMaterial::Rock, 3, 0.2f);
  s.add_shot(WeaponType::Orbital, {-1, 2.48f, 0}, {3, 2.48f, 0}, 1);
  s.add_shot(WeaponType::Orbital, {-1, 2.48f, 0}, {3, 2.48f, 0}, 0);  // finds the first two dead
  EXPECT_EQ(s.run(), 3u);
  EXPECT_TRUE(s.live.empty());
  EXPECT_TRUE(s.shots.empty());
  EXPECT_FALSE(s.shockwaves.items.empty());
}

TEST(HitPass, SecondKillSpendsTheLastPierce) {
  Scene s;
  s.add_body({0.0f, 2.48f, 0}, AsteroidMaterial::Rock, 3);
  s.add_body({1.0f, 2.48f, 0}, AsteroidMaterial::Rock, 3);
  s.add_body({2.0f, 2.48f, 0}, AsteroidMaterial::Rock, 3);
  s.add_shot(WeaponType::Orbital, {-1, 2.48f, 0}, {3, 2.48f, 0}, 1);
  Projectile& survivor = s.add_shot(WeaponType::Orbital, {0, -5, 0}, {0, -5.1f, 0});
  survivor.life = 0.5f;
  EXPECT_EQ(s.run(), 2u);
  ASSERT_EQ(s.live.size(), 1u);
  EXPECT_EQ(s.live.position[0].x, 2.0f);
  ASSERT_EQ(s.shots.size(), 1u) << "the missing shot stays";
  EXPECT_EQ(s.shots[0].life, 0.5f);
}

TEST(HitPass, SplitChunksJoinTheLivePoolAtTheEnd) {
  Scene s;
  s.staging.push_back(Asteroid{});  // left over from an earlier pass: cleared first
  s.add_body({0, 2.48f, 0}, AsteroidMaterial::Rock, 3, 0.43f, asteroid_flag(AsteroidFlags::SplitsOnKill));
  s.add_shot(WeaponType::Orbital, {-1, 2.48f, 0}, {1, 2.48f, 0}, 2);
  s.add_shot(WeaponType::Orbital, {-1, 2.48f, 0}, {1, 2.48f, 0});
  EXPECT_EQ(s.run(), 1u);
  ASSERT_FALSE(s.live.empty());
  EXPECT_EQ(s.staging.size(), s.live.size()) << "the staging pool holds exactly the new bodies";
  for (std::size_t i = 0; i < s.live.size(); ++i) {
    EXPECT_EQ(s.live.state[i], AsteroidState::Drifting);
    EXPECT_GT(s.live.radius[i], 0.0f);
    EXPECT_LT(s.live.radius[i], 0.43f);
  }
  // The pierce shot found nothing more to hit (chunks cannot be hit in the pass
  // that made them) and keeps flying; the second shot skipped the dead body.
  ASSERT_EQ(s.shots.size(), 2u);
  EXPECT_EQ(s.shots[0].pierce, 1);
  EXPECT_EQ(s.shots[1].life, 1.0f);
}

TEST(HitPass, ShieldsAbsorbUnmatchedHitsOnly) {
  Scene s;
  const std::size_t gold = s.add_body({0, 2.48f, 0}, AsteroidMaterial::Gold, 10, 0.2f,
                                      asteroid_flag(AsteroidFlags::Shielded));
  s.live.shield_charges[gold] = 1.0f;
  s.add_shot(WeaponType::Shock, {-1, 2.48f, 0}, {1, 2.48f, 0}, 2);
  EXPECT_EQ(s.run(), 0u);
  EXPECT_EQ(s.live.shield_charges[0], 0.0f);
  EXPECT_EQ(s.live.hp[0], 10.0f);
  EXPECT_TRUE(s.live.wounds[0].empty());
  EXPECT_EQ(s.live.heat[0], 0.0f) << "an absorbed shock hit adds no heat";
  EXPECT_TRUE(s.shots.empty());
  std::size_t shield_sparks = 0, break_sparks = 0;
  for (const Particle& p : s.particles.items) {
    if (p.color == glm::vec3(0.7f, 2.6f, 3.4f)) ++shield_sparks;
    if (p.color == glm::vec3(1.4f, 3.8f, 4.6f)) ++break_sparks;
  }
  EXPECT_GT(shield_sparks, 0u);
  EXPECT_GT(break_sparks, 0u);

  // With the charges gone the next unmatched hit lands.
  s.add_shot(WeaponType::Shock, {-1, 2.48f, 0}, {1, 2.48f, 0});
  s.run();
  EXPECT_EQ(s.live.hp[0], 9.0f);

  Scene rock;
  rock.add_body({0, 2.48f, 0}, AsteroidMaterial::Rock, 10, 0.2f, asteroid_flag(AsteroidFlags::Shielded));
  rock.add_shot(WeaponType::Orbital, {-1, 2.48f, 0}, {1, 2.48f, 0});
  rock.run();
  EXPECT_EQ(rock.live.hp[0], 7.0f) << "matched: full damage through the shield";
  EXPECT_EQ(rock.live.shield_charges[0], 5.0f);
}

TEST(HitPass, HeatMultipliesShockDamageUpToTheCap) {
  struct Case {
    float cap;
    float expected_hp;
    float expected_heat;
  };
  // Damages 1, 1.5, 2, 2.5, 2.5 (cap 3) or 1, 1.5, 2, 2.5, 3 (cap 5).
  for (const Case c : {Case{3.0f, 100.0f - 9.5f, 3.0f}, Case{5.0f, 100.0f - 10.0f, 5.0f}}) {
    Scene s;
    s.add_body({0, 2.48f, 0}, AsteroidMaterial::Rock, 100, 0.2f);
    for (int k = 0; k < 5; ++k) s.add_shot(WeaponType::Shock, {-1, 2.48f, 0}, {1, 2.48f, 0});
    EXPECT_EQ(s.run(c.cap), 0u);
    EXPECT_EQ(s.live.hp[0], c.expected_hp);
    EXPECT_EQ(s.live.heat[0], c.expected_heat);
  }
  // A heat of 2.9 counts as 2.
  Scene s;
  s.add_body({0, 2.48f, 0}, AsteroidMaterial::Ice, 100, 0.2f);
  s.live.heat[0] = 2.9f;
  s.add_shot(WeaponType::Orbital, {-1, 2.48f, 0}, {1, 2.48f, 0});
  s.run();
  EXPECT_EQ(s.live.hp[0], 98.0f);
}

TEST(HitPass, InvulnerableKeepsHitPointsButNotTheRest) {
  Scene s;
  s.add_body({0, 2.48f, 0}, AsteroidMaterial::Rock, 2, 0.2f);
  s.add_shot(WeaponType::Shock, {-1, 2.48f, 0}, {1, 2.48f, 0});
  s.add_shot(WeaponType::Orbital, {-1, 2.48f, 0}, {1, 2.48f, 0});
  EXPECT_EQ(s.run(3.0f, true), 0u);
  ASSERT_EQ(s.live.size(), 1u);
  EXPECT_EQ(s.live.hp[0], 2.0f);
  EXPECT_EQ(s.live.heat[0], 1.0f);
  EXPECT_FALSE(s.live.wounds[0].empty());
  EXPECT_FALSE(s.particles.items.empty());

  // A lobed body: neither the lobe nor the body hit points move, and the body
  // is not recomputed from its lobes.
  Scene l;
  l.live = lobed_body();
  l.live.hp[0] = 4.5f;  // not the lobes' sum on purpose
  l.add_shot(WeaponType::Orbital, {2, 2.48f, 0}, {-2, 2.48f, 0});
  l.run(3.0f, true);
  ASSERT_EQ(l.live.size(), 1u);
  EXPECT_EQ(l.live.hp[0], 4.5f);
  EXPECT_EQ(l.live.lobes[0][1].hp, 3.0f);
  EXPECT_EQ(l.live.lobes[0][1].wounds.size(), 1u);
  EXPECT_EQ(l.live.lobes[0][1].flash, 0.12f);
}

TEST(HitPass, BadShotPositionsHitNothingAndNeverHang) {
  Scene s;
  s.add_body({0, 2.48f, 0}, AsteroidMaterial::Rock, 100, 0.2f);
  const float inf = std::numeric_limits<float>::infinity();
  const float nan = std::numeric_limits<float>::quiet_NaN();
  s.add_shot(WeaponType::Orbital, {nan, 2.48f, 0}, {1, 2.48f, 0});
  s.add_shot(WeaponType::Orbital, {-1, 2.48f, 0}, {inf, 2.48f, 0});
  EXPECT_EQ(s.run(), 0u);
  EXPECT_EQ(s.live.hp[0], 100.0f);
  EXPECT_EQ(s.shots.size(), 2u) << "skipped, not consumed";

  // Huge but finite: the box is far larger than the grid, so every asteroid
  // is tested instead, with the same result as a short shot. A segment so long
  // that its squares overflow hits nothing rather than a NaN point.
  Scene h;
  h.add_body({0, 2.48f, 0}, AsteroidMaterial::Rock, 100, 0.2f);
  h.add_body({0, -2.48f, 0}, AsteroidMaterial::Rock, 100, 0.2f);
  h.add_shot(WeaponType::Orbital, {-1e30f, 2.48f, 0}, {1e30f, 2.48f, 0});
  h.add_shot(WeaponType::Orbital, {-30.0f, -2.48f, -30.0f}, {30.0f, -2.48f, 30.0f});
  h.add_shot(WeaponType::Orbital, {-4e3f, 2.48f, 0}, {4e3f, 2.48f, 0});
  EXPECT_EQ(h.run(), 0u);
  EXPECT_EQ(h.live.hp[0], 97.0f);
  EXPECT_EQ(h.live.hp[1], 97.0f);
  for (const Particle& p : h.particles.items) {
    ASSERT_TRUE(std::isfinite(p.position.x) && std::isfinite(p.velocity.x));
  }
  const AsteroidSweptHit far = swept_projectile_asteroid_hit({-1e30f, 0, 0}, {1e30f, 0, 0}, {0, 0, 0}, 0.5f);
  EXPECT_EQ(far.hit, 0);
}

TEST(HitPass, GridFindsTheSameHitsAsTestingEveryAsteroid) {
  // Many bodies, many short shots: every hit the grid path reports must be the
  // one a plain scan of all bodies in index order finds.
  std::mt19937 layout(5);
  Scene s;
  const auto coord = [](std::mt19937& e) { return uniform_float(e, -3.0f, 3.0f); };
  for (int k = 0; k < 300; ++k) {
    const float px = coord(layout);
    const float py = coord(layout);
    const float pz = coord(layout);
    const glm::vec3 p{px, py, pz};
    s.add_body(p, AsteroidMaterial::Rock, 1000, 0.05f + 0.002f * static_cast<float>(k % 100));
  }
  for (int k = 0; k < 200; ++k) {
    glm::vec3 a, d;
    for (int c = 0; c < 3; ++c) a[c] = coord(layout);
    for (int c = 0; c < 3; ++c) d[c] = coord(layout);
    s.add_shot(WeaponType::Orbital, a, a + 0.1f * d);
  }
  std::vector<float> expected_hp = s.live.hp;
  for (const Projectile& shot : s.shots) {
    for (std::size_t i = 0; i < s.live.size(); ++i) {
      if (swept_projectile_asteroid_hit(shot.previous_position, shot.position, s.live.position[i], s.live.radius[i])
              .hit != 0) {
        expected_hp[i] -= 3.0f;
        break;
      }
    }
  }
  s.run();
  EXPECT_EQ(s.live.hp, expected_hp);
}


// The box rule written plainly, as a scan would apply it: on each axis the key
// fields of the cells from floor(2 (min - m)) to floor(2 (max + m)); a box that
// reaches past the 21-bit cell range takes every entered asteroid.
struct BoxFields {
  bool all = false;
  std::int64_t lo[3] = {};
  std::int64_t hi[3] = {};

  bool holds(const std::int64_t field[3]) const {
    if (all) return true;
    for (int axis = 0; axis < 3; ++axis)
      if (field[axis] < lo[axis] || field[axis] > hi[axis]) return false;
    return true;
  }
};

BoxFields box_fields(glm::vec3 a, glm::vec3 b, float max_radius) {
  const float m = 0.04f + max_radius;
  BoxFields box;
  for (int axis = 0; axis < 3; ++axis) {
    const float l = std::floor(2.0f * (std::min(a[axis], b[axis]) - m));
    const float h = std::floor(2.0f * (std::max(a[axis], b[axis]) + m));
    if (!(l >= -1048576.0f && h <= 1048575.0f)) {
      box.all = true;
      return box;
    }
    box.lo[axis] = static_cast<std::int64_t>(l) + 1048576;
    box.hi[axis] = static_cast<std::int64_t>(h) + 1048576;
  }
  return box;
}

// A full scan over the grid's own entries (their keys hold the cells of the
// centres when the pass began), in index order.
void scan_gather(const AsteroidSpatialHash& hash, glm::vec3 a, glm::vec3 b, std::vector<std::uint32_t>& out) {
  out.clear();
  const BoxFields box = box_fields(a, b, hash.max_radius);
  std::vector<std::uint32_t> found;
  for (const SpatialHashEntry& e : hash.entries) {
    const std::int64_t field[3] = {static_cast<std::int64_t>(e.key & 0x1FFFFF),
                                   static_cast<std::int64_t>((e.key >> 21) & 0x1FFFFF),
                                   static_cast<std::int64_t>((e.key >> 42) & 0x1FFFFF)};
    if (box.holds(field)) found.push_back(e.index);
  }
  std::sort(found.begin(), found.end());
  out = found;
}

enum class Layout { Shell, Spread, Clump };

// Seeded fields of many sizes (around the sizes where the grid changes how it
// answers), on the shell, spread out or crowded into a few cells.
AsteroidPool seeded_field(std::uint32_t seed, int count, Layout layout) {
  std::mt19937 rng(seed);
  AsteroidPool pool;
  for (int k = 0; k < count; ++k) {
    AsteroidSpec spec;
    spec.state = AsteroidState::Orbiting;
    spec.material = static_cast<AsteroidMaterial>(k % 3);
    spec.radius = uniform_float(rng, 0.05f, 0.5f);
    spec.direction = random_unit_direction(rng);
    spec.toughness = 0.4f;
    spec.flags = (k % 5 == 0 ? asteroid_flag(AsteroidFlags::SplitsOnKill) : 0u) |
                 (k % 7 == 0 ? asteroid_flag(AsteroidFlags::Shielded) : 0u);
    spawn_asteroid(pool, spec, rng);
    if (layout == Layout::Spread) {
      pool.position.back() = uniform_float(rng, 0.0f, 6.0f) * random_unit_direction(rng);
    } else if (layout == Layout::Clump) {
      pool.position.back() = glm::vec3(uniform_float(rng, -0.6f, 0.6f), 2.48f + uniform_float(rng, -0.3f, 0.3f),
                                       uniform_float(rng, -0.6f, 0.6f));
    }
  }
  return pool;
}

Projectile seeded_shot(std::mt19937& rng, const AsteroidPool& pool, int k) {
  Projectile p;
  p.weapon = static_cast<WeaponType>(k % 3);
  p.pierce = static_cast<std::int8_t>(k % 4 == 0 ? 2 : 0);
  p.life = 1.0f;
  // Most shots aim at a body; some are long, some did not move.
  const glm::vec3 near = pool.position[static_cast<std::size_t>(k) % pool.size()];
  const glm::vec3 start = near + uniform_float(rng, 0.0f, 0.8f) * random_unit_direction(rng);
  const float length = k % 13 == 0 ? uniform_float(rng, 2.0f, 30.0f) : k % 17 == 0 ? 0.0f : uniform_float(rng, 0.0f, 0.6f);
  p.previous_position = start;
  p.position = start + length * random_unit_direction(rng);
  return p;
}

TEST(AsteroidGrid, CandidatesAreExactlyTheCentresInTheShotsCellBox) {
  // Against a scan of the pool that applies the box rule to the centres: the
  // same indices in the same order, for pools small and large, dense and
  // sparse, shots short, long and still, and a few bodies beyond the grid's
  // range whose cells share key fields with cells near the planet.
  const int sizes[] = {1, 20, 70, 255, 256, 700, 3000};
  const Layout layouts[] = {Layout::Shell, Layout::Spread, Layout::Clump};
  std::uint32_t seed = 0;
  for (const int count : sizes) {
    for (const Layout layout : layouts) {
      ++seed;
      SCOPED_TRACE(testing::Message() << count << " bodies, layout " << static_cast<int>(layout));
      AsteroidPool pool = seeded_field(seed, count, layout);
      if (count > 4) {
        pool.radius[1] = -1.0f;                      // killed: never a candidate
        pool.position[2] = {-0.5f, 2.5f, 0.0f};      // on cell boundaries
        pool.position[3] = {600000.0f, 2.5f, 0.0f};  // past the grid on x
      }
      AsteroidSpatialHash hash;
      detail::rebuild_asteroid_grid(hash, pool);
      std::mt19937 rng(seed * 31u);
      std::vector<std::uint32_t> got;
      std::vector<std::uint32_t> want;
      for (int k = 0; k < 200; ++k) {
        const Projectile shot = seeded_shot(rng, pool, k);
        detail::gather_asteroid_candidates(hash, shot.previous_position, shot.position, got);
        const BoxFields box = box_fields(shot.previous_position, shot.position, hash.max_radius);
        want.clear();
        for (std::size_t i = 0; i < pool.size(); ++i) {
          if (!(pool.radius[i] > 0.0f)) continue;
          std::int64_t field[3];
          for (int axis = 0; axis < 3; ++axis)
            field[axis] = (static_cast<std::int64_t>(std::floor(2.0f * pool.position[i][axis])) + 1048576) & 0x1FFFFF;
          if (box.holds(field)) want.push_back(static_cast<std::uint32_t>(i));
        }
        ASSERT_EQ(got, want) << "shot " << k;
      }
    }
  }
}

// Everything a pass leaves behind, for comparing two passes.
void expect_same_outcome(const Scene& a, const Scene& b);

TEST(HitPass, TheGridPlaysExactlyLikeAFullScan) {
  // Whole passes over seeded fields, three in a row so that kills, splits and
  // appended chunks change the pool between them: the grid's pass and a pass
  // that scans every entry with the same box rule hit, kill, draw and emit
  // exactly the same.
  const int sizes[] = {70, 400, 1500};
  const Layout layouts[] = {Layout::Shell, Layout::Spread, Layout::Clump};
  std::uint32_t seed = 100;
  for (const int count : sizes) {
    for (const Layout layout : layouts) {
      ++seed;
      SCOPED_TRACE(testing::Message() << count << " bodies, layout " << static_cast<int>(layout));
      Scene grid;
      grid.live = seeded_field(seed, count, layout);
      grid.rng.seed(seed);
      Scene scan = grid;
      std::mt19937 shots(seed * 7u);
      std::size_t kills = 0;
      for (int pass = 0; pass < 3; ++pass) {
        for (int k = 0; k < 150; ++k) grid.shots.push_back(seeded_shot(shots, grid.live, k));
        scan.shots = grid.shots;
        const std::size_t grid_kills = grid.run();
        const std::size_t scan_kills = detail::resolve_projectile_asteroid_hits_with(
            scan_gather, scan.shots, scan.live, scan.particles, scan.shockwaves, scan.rng, scan.staging, scan.drops,
            3.0f, false);
        ASSERT_EQ(grid_kills, scan_kills) << "pass " << pass;
        kills += grid_kills;
        expect_same_outcome(grid, scan);
        if (HasFailure()) return;
      }
      EXPECT_GT(kills, 0u) << "the fields must see kills to test them";
    }
  }
}

void expect_same_outcome(const Scene& a, const Scene& b) {
  EXPECT_TRUE(a.rng == b.rng) << "random draws differ";
  ASSERT_EQ(a.live.size(), b.live.size());
  EXPECT_EQ(a.live.position, b.live.position);
  EXPECT_EQ(a.live.radius, b.live.radius);
  EXPECT_EQ(a.live.hp, b.live.hp);
  EXPECT_EQ(a.live.heat, b.live.heat);
  EXPECT_EQ(a.live.shield_charges, b.live.shield_charges);
  EXPECT_EQ(a.live.hit_flash, b.live.hit_flash);
  for (std::size_t i = 0; i < a.live.size(); ++i) {
    ASSERT_EQ(a.live.wounds[i].size(), b.live.wounds[i].size()) << i;
    for (std::size_t w = 0; w < a.live.wounds[i].size(); ++w) {
      EXPECT_EQ(a.live.wounds[i][w].dir, b.live.wounds[i][w].dir);
      EXPECT_EQ(a.live.wounds[i][w].weight, b.live.wounds[i][w].weight);
    }
    ASSERT_EQ(a.live.lobes[i].size(), b.live.lobes[i].size()) << i;
    for (std::size_t l = 0; l < a.live.lobes[i].size(); ++l) {
      EXPECT_EQ(a.live.lobes[i][l].hp, b.live.lobes[i][l].hp);
      EXPECT_EQ(a.live.lobes[i][l].wounds.size(), b.live.lobes[i][l].wounds.size());
    }
  }
  ASSERT_EQ(a.particles.items.size(), b.particles.items.size());
  for (std::size_t k = 0; k < a.particles.items.size(); ++k) {
    EXPECT_EQ(a.particles.items[k].position, b.particles.items[k].position);
    EXPECT_EQ(a.particles.items[k].velocity, b.particles.items[k].velocity);
    EXPECT_EQ(a.particles.items[k].color, b.particles.items[k].color);
  }
  EXPECT_EQ(a.shockwaves.items.size(), b.shockwaves.items.size());
  EXPECT_EQ(a.drops.size(), b.drops.size());
  ASSERT_EQ(a.shots.size(), b.shots.size());
  for (std::size_t k = 0; k < a.shots.size(); ++k) {
    EXPECT_EQ(a.shots[k].life, b.shots[k].life);
    EXPECT_EQ(a.shots[k].pierce, b.shots[k].pierce);
  }
}

}  // namespace
}  // namespace zelvo
