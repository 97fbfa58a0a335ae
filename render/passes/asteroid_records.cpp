/*
 * Turns the asteroid pool into flat CPU lists for the assembly and builds the meshes those lists
 * refer to. Flattening clears the staging, then writes a transform per asteroid and one or more
 * renderables that point back to it by index. Both halves share one bucket numbering:
 * asteroid_bucket_for packs shape, piece and variant into a number, and asteroid_bucket_mesh
 * unpacks it when the meshes are built, so a change to one needs the matching change in the other.
 */
#include "render/passes/asteroid_records.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <thread>

#if defined(_WIN32)
#include "app/windows_api.h"
#elif defined(__linux__)
#include <sched.h>
#endif

#include <glm/geometric.hpp>

#include "asteroids/asteroid_mesh.h"

namespace zelvo {

namespace {

// Heat at which a body glows fully: the heat cap outside rapid fire.
constexpr float kFullGlowHeat = 3.0f;
constexpr float kFlashSeconds = 0.12f;
constexpr float kFreshSeconds = 0.2f;
constexpr float kShieldFullCharges = 5.0f;

}  // namespace

// ---- buckets -------------------------------------------------------------------

AsteroidBucketMesh asteroid_bucket_mesh(std::uint32_t bucket) {
  AsteroidBucketMesh m;
  if (bucket < kAsteroidWholeBuckets) {
    m.shape = static_cast<std::uint8_t>(bucket);
    return m;
  }
  // The clamp sends a number past the end to the last bucket. Bucket 77 gives k = 59: shape 59 /
  // 12 = 4, piece 1 + 11 / 4 = 3, variant 59 % 4 = 3.
  const std::uint32_t k = std::min(bucket, kAsteroidBucketCount - 1) - kAsteroidWholeBuckets;
  m.shape = static_cast<std::uint8_t>(k / 12);
  m.piece = static_cast<std::uint8_t>(1 + (k % 12) / 4);
  m.variant = static_cast<std::uint8_t>(k % 4);
  return m;
}

std::uint32_t asteroid_bucket_for(std::uint8_t shape, std::uint8_t piece, std::uint8_t variant) {
  const std::uint32_t s = std::min<std::uint32_t>(shape, kAsteroidWholeBuckets - 1);
  if (piece < 1 || piece > 3) return s;
  // Inverse of the unpacking above: shape 4, piece 3, variant 3 gives 18 + 48 + 8 + 3 = 77.
  return kAsteroidWholeBuckets + 12 * s + 4 * (piece - 1u) + std::min<std::uint32_t>(variant, 3);
}

namespace {

// Runs task(0) .. task(count - 1) on `workers` threads (this one included).
// Each task writes only its own slot, so the result does not depend on which
// thread ran which task.
template <class Task>
void run_tasks(std::uint32_t count, unsigned workers, const Task& task) {
  // Zero workers becomes one, and there are never more threads than tasks. The inner max keeps the
  // upper bound at 1 when count is 0, since std::clamp needs low <= high.
  workers = std::clamp(workers, 1u, std::max(count, 1u));
  if (workers == 1) {
    for (std::uint32_t i = 0; i < count; ++i) task(i);
    return;
  }
  std::atomic<std::uint32_t> next{0};
  auto work = [&] {
    // fetch_add hands each index to exactly one thread, so slow tasks do not hold up the rest.
    // Each thread stops at its first index past the end.
    for (std::uint32_t i = next.fetch_add(1); i < count; i = next.fetch_add(1)) task(i);
  };
  std::vector<std::thread> threads;
  threads.reserve(workers - 1);
  for (unsigned i = 1; i < workers; ++i) threads.emplace_back(work);
  work();
  // The threads hold references to next, count and task, so they must finish before this frame
  // ends. Joining also makes their writes visible to the caller.
  for (std::thread& t : threads) t.join();
}

// CPUs in the process's affinity mask; 0 when the platform cannot tell.
unsigned usable_cpus() {
#if defined(_WIN32)
  DWORD_PTR process_mask = 0;
  DWORD_PTR system_mask = 0;
  if (GetProcessAffinityMask(GetCurrentProcess(), &process_mask, &system_mask) == 0) return 0;
  unsigned count = 0;
  // Each round clears the lowest set bit, so a mask of binary 1011 counts 3.
  for (; process_mask != 0; process_mask &= process_mask - 1) ++count;
  return count;
#elif defined(__linux__)
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof(set), &set) != 0) return 0;
  return static_cast<unsigned>(CPU_COUNT(&set));
#else
  return 0;
#endif
}

}  // namespace

unsigned asteroid_mesh_workers() {
  unsigned cpus = usable_cpus();
  if (cpus == 0) cpus = std::thread::hardware_concurrency();
  // hardware_concurrency may also return 0; the lower bound turns that into one worker.
  return std::clamp(cpus, 1u, 8u);
}

std::vector<SphereMeshData> build_asteroid_bucket_meshes(unsigned workers) {
  // Every piece of a shape is cut from the same displaced surface: displace
  // each shape once, then cut.
  std::vector<SphereMeshData> whole(kAsteroidWholeBuckets);
  // This run must be complete before the cutting below starts: several pieces read the same whole
  // mesh at once, which works because nobody writes to it any more.
  run_tasks(kAsteroidWholeBuckets, workers, [&whole](std::uint32_t s) {
    whole[s] = make_asteroid_mesh(kAsteroidShapes[s], static_cast<int>(kAsteroidSubdivisions));
  });
  std::vector<SphereMeshData> meshes(kAsteroidBucketCount);
  run_tasks(kAsteroidBucketCount, workers, [&meshes, &whole](std::uint32_t b) {
    const AsteroidBucketMesh m = asteroid_bucket_mesh(b);
    meshes[b] = make_asteroid_piece_mesh_from_whole(whole[m.shape], m.piece, m.variant);
  });
  return meshes;
}

// ---- flattening ------------------------------------------------------------------

void AsteroidStaging::clear() {
  transforms.clear();
  renderables.clear();
  // The flags and the list describe the same set and must be reset together; a flag left at 1
  // would keep its bucket out of the next list.
  used.fill(0);
  used_buckets.clear();
}

void asteroid_rotation_columns(const glm::quat& q, glm::vec3& c0, glm::vec3& c1, glm::vec3& c2) {
  const float x = q.x, y = q.y, z = q.z, w = q.w;
  // Holds only for unit length; another length distorts the axes. A quarter turn about z (w = z =
  // 0.7071) gives c0 = (0, 1, 0) and c1 = (-1, 0, 0).
  c0 = {1.0f - 2.0f * (y * y + z * z), 2.0f * (x * y + w * z), 2.0f * (x * z - w * y)};
  c1 = {2.0f * (x * y - w * z), 1.0f - 2.0f * (x * x + z * z), 2.0f * (y * z + w * x)};
  c2 = {2.0f * (x * z + w * y), 2.0f * (y * z - w * x), 1.0f - 2.0f * (x * x + y * y)};
}

void emit_asteroid_renderable(AsteroidStaging& staging, std::uint32_t transform_index, glm::vec3 offset,
                              float scale, std::uint32_t bucket, std::uint8_t tint, float flash_seconds,
                              float shield, float heat, const std::vector<AsteroidWound>& wounds) {
  AsteroidRenderable r;
  r.offset = offset;
  r.scale = scale;
  r.transform_index = transform_index;
  r.bucket = std::min(bucket, kAsteroidBucketCount - 1);
  r.tint = std::min<std::uint32_t>(tint, 2);
  // NaN timers from a damaged record must not reach the shaders.
  auto unit = [](float v) { return std::isnan(v) ? 0.0f : std::clamp(v, 0.0f, 1.0f); };
  // A flash with 0.06 s left becomes 0.5, and a heat of 1.5 also becomes 0.5. The shield arrives
  // already as a fraction and is only limited.
  r.flash = unit(flash_seconds / kFlashSeconds);
  r.shield = unit(shield);
  r.heat = unit(heat / kFullGlowHeat);

  // The four best wounds by score, descending; earlier wounds win ties.
  float scores[4] = {-1.0f, -1.0f, -1.0f, -1.0f};
  const AsteroidWound* chosen[4] = {nullptr, nullptr, nullptr, nullptr};
  for (const AsteroidWound& w : wounds) {
    // The negated comparisons also reject NaN, which a plain <= test would let through. The length
    // limit keeps normalize below from dividing by almost zero.
    if (!(w.radius > 0.0f) || !(w.depth > 0.0f) || !(glm::length(w.dir) >= 1e-5f)) continue;
    // Freshness dominates: 0.1 s of it adds 10, while a depth of 0.1 adds 0.6.
    const float score = 6.0f * w.depth + w.weight + 100.0f * w.fresh;
    for (int slot = 0; slot < 4; ++slot) {
      if (scores[slot] < score) {
        // Shifts from the back so that no entry is overwritten before it is copied. A score of 7
        // put into 9, 5, 2, -1 gives 9, 7, 5, 2; whatever was in the last slot drops out.
        for (int k = 3; k > slot; --k) {
          scores[k] = scores[k - 1];
          chosen[k] = chosen[k - 1];
        }
        scores[slot] = score;
        chosen[slot] = &w;
        break;
      }
    }
  }
  for (int slot = 0; slot < 4; ++slot) {
    // Scores descend, so the skipped slots are at the end and the first wound_count entries are
    // the filled ones.
    if (chosen[slot] == nullptr || !(scores[slot] >= 0.0f)) continue;
    const AsteroidWound& w = *chosen[slot];
    r.wounds[slot] = glm::vec4(glm::normalize(w.dir), w.radius);
    r.depths[slot] = w.depth;
    r.fresh[slot] = unit(w.fresh / kFreshSeconds);
    ++r.wound_count;
  }
  staging.renderables.push_back(r);
  if (staging.used[r.bucket] == 0) {
    staging.used[r.bucket] = 1;
    staging.used_buckets.push_back(static_cast<std::uint16_t>(r.bucket));
  }
}

void flatten_asteroid_pool(const AsteroidPool& pool, AsteroidStaging& staging) {
  staging.clear();
  const std::size_t n = pool.size();
  for (std::size_t i = 0; i < n; ++i) {
    AsteroidTransform t;
    t.position = pool.position[i];
    t.material = static_cast<float>(static_cast<std::uint8_t>(pool.material[i]));
    asteroid_rotation_columns(pool.orientation[i], t.col0, t.col1, t.col2);
    // Pushed for every asteroid without exception, so that entry i belongs to pool index i; the
    // renderables rely on that.
    staging.transforms.push_back(t);

    float shield = 0.0f;
    if (has_asteroid_flag(pool.flags[i], AsteroidFlags::Shielded)) {
      // Two charges give 0.4; more than five are cut to 1 when the renderable is emitted.
      shield = pool.shield_charges[i] / kShieldFullCharges;
    }
    // The heat array may be shorter than the pool; asteroids past its end count as cold.
    const float heat = i < pool.heat.size() ? pool.heat[i] : 0.0f;
    const auto index = static_cast<std::uint32_t>(i);
    const std::vector<AsteroidLobe>& lobes = pool.lobes[i];
    if (lobes.empty()) {
      const std::uint32_t bucket = asteroid_bucket_for(pool.shape[i], pool.piece[i], pool.cut_variant[i]);
      emit_asteroid_renderable(staging, index, glm::vec3(0.0f), pool.radius[i], bucket, pool.tint[i],
                               pool.hit_flash[i], shield, heat, pool.wounds[i]);
    } else {
      for (const AsteroidLobe& lobe : lobes) {
        // A lobe uses a whole mesh and brings its own tint, flash and wounds, but shares the
        // asteroid's shield, heat and transform. Three lobes thus make one transform and three
        // renderables, and the body's own shape is not emitted.
        emit_asteroid_renderable(staging, index, lobe.offset, lobe.radius, asteroid_bucket_for(lobe.shape, 0, 0),
                                 lobe.tint, lobe.flash, shield, heat, lobe.wounds);
      }
    }
  }
}

}  // namespace zelvo
