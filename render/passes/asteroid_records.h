#pragma once
// The CPU side of the asteroid pass, GL-free: the records shared with the
// assembly shader, the mesh buckets and the flattening of the asteroid pool.

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include <glm/gtc/quaternion.hpp>
#include <glm/vec3.hpp>
#include <glm/vec4.hpp>

#include "asteroids/asteroid_pool.h"
#include "render/mesh_data.h"

namespace zelvo {

// ---- records shared with asteroid_assemble.comp ------------------------------

inline constexpr std::uint32_t kAsteroidBucketCount = 234;  // 18 whole + 18 * 3 pieces * 4 cuts
inline constexpr std::uint32_t kAsteroidWholeBuckets = 18;
inline constexpr std::uint32_t kAsteroidBucketCap = 256;
inline constexpr std::uint32_t kAsteroidInstanceStride = 176;  // eleven vec4
inline constexpr std::uint32_t kAsteroidBucketBytes = kAsteroidBucketCap * kAsteroidInstanceStride;
inline constexpr std::uint32_t kAsteroidIndirectStride = 20;
inline constexpr std::uint32_t kAsteroidSubdivisions = 3;

// One per asteroid, in pool order (storage binding 0 of the assembly).
struct AsteroidTransform {
  glm::vec3 position{0.0f};  // simulation space; the assembly applies the treadmill
  float material = 0.0f;     // 0 rock, 1 gold, 2 ice
  glm::vec3 col0{1.0f, 0.0f, 0.0f};
  float pad0 = 0.0f;
  glm::vec3 col1{0.0f, 1.0f, 0.0f};
  float pad1 = 0.0f;
  glm::vec3 col2{0.0f, 0.0f, 1.0f};
  float pad2 = 0.0f;
};
static_assert(sizeof(AsteroidTransform) == 64);
static_assert(offsetof(AsteroidTransform, material) == 12);
static_assert(offsetof(AsteroidTransform, col0) == 16);
static_assert(offsetof(AsteroidTransform, col1) == 32);
static_assert(offsetof(AsteroidTransform, col2) == 48);

// One per drawn body or lobe (storage binding 1 of the assembly).
struct AsteroidRenderable {
  glm::vec3 offset{0.0f};  // body frame
  float scale = 0.0f;
  std::uint32_t transform_index = 0;
  std::uint32_t bucket = 0;
  std::uint32_t tint = 0;         // 0..2
  std::uint32_t wound_count = 0;  // 0..4
  float flash = 0.0f;             // 0..1
  float shield = 0.0f;            // 0..1
  float heat = 0.0f;              // 0..1: the asteroid's heat over the normal heat cap
  float pad = 0.0f;
  glm::vec4 wounds[4] = {};       // unit body-frame direction, radius
  float depths[4] = {};
  float fresh[4] = {};            // 0..1
};
static_assert(sizeof(AsteroidRenderable) == 144);
static_assert(offsetof(AsteroidRenderable, transform_index) == 16);
static_assert(offsetof(AsteroidRenderable, bucket) == 20);
static_assert(offsetof(AsteroidRenderable, tint) == 24);
static_assert(offsetof(AsteroidRenderable, wound_count) == 28);
static_assert(offsetof(AsteroidRenderable, flash) == 32);
static_assert(offsetof(AsteroidRenderable, shield) == 36);
static_assert(offsetof(AsteroidRenderable, heat) == 40);
static_assert(offsetof(AsteroidRenderable, wounds) == 48);
static_assert(offsetof(AsteroidRenderable, depths) == 112);
static_assert(offsetof(AsteroidRenderable, fresh) == 128);

// One indexed indirect draw command as GL reads it.
struct AsteroidDrawCommand {
  std::uint32_t count = 0;
  std::uint32_t instance_count = 0;
  std::uint32_t first_index = 0;
  std::int32_t base_vertex = 0;
  std::uint32_t base_instance = 0;
};
static_assert(sizeof(AsteroidDrawCommand) == kAsteroidIndirectStride);

// ---- the mesh buckets (GL-free) ----------------------------------------------

// Which mesh a bucket holds: buckets 0..17 the whole shapes, then per shape the
// pieces 1..3 under cut variants 0..3 (variant innermost).
struct AsteroidBucketMesh {
  std::uint8_t shape = 0;
  std::uint8_t piece = 0;    // 0 whole, 1..3 a cut piece
  std::uint8_t variant = 0;  // 0..3, 0 for whole shapes
};

// The mesh of bucket b (b < 234).
AsteroidBucketMesh asteroid_bucket_mesh(std::uint32_t bucket);

// The bucket of a body: the shape is clamped to 17 and the variant to 3; a piece
// byte outside 1..3 means the whole shape.
std::uint32_t asteroid_bucket_for(std::uint8_t shape, std::uint8_t piece, std::uint8_t variant);

// The 234 bucket meshes in bucket order. `workers` above 1 builds them on that
// many threads; the result is the same vertex for vertex whatever the count.
std::vector<SphereMeshData> build_asteroid_bucket_meshes(unsigned workers);

// Workers for the start-up build: one per CPU this process may run on (its
// affinity mask, not the machine's thread count: a pinned process with more
// workers than CPUs only slows down), at least 1 and at most 8.
unsigned asteroid_mesh_workers();

// ---- flattening the pool (GL-free) -------------------------------------------

// The CPU side of one upload: staging lists and the buckets in use.
struct AsteroidStaging {
  std::vector<AsteroidTransform> transforms;
  std::vector<AsteroidRenderable> renderables;
  std::array<std::uint8_t, kAsteroidBucketCount> used{};
  std::vector<std::uint16_t> used_buckets;  // in order of first use

  void clear();
};

// Appends one renderable with its four best wounds and marks its bucket used.
// A bucket number past the last is clamped to it.
void emit_asteroid_renderable(AsteroidStaging& staging, std::uint32_t transform_index,
                              glm::vec3 offset, float scale, std::uint32_t bucket, std::uint8_t tint,
                              float flash_seconds, float shield, float heat,
                              const std::vector<AsteroidWound>& wounds);

// Clears `staging` and flattens the pool into it (one transform per asteroid,
// one renderable per body without lobes or per lobe).
void flatten_asteroid_pool(const AsteroidPool& pool, AsteroidStaging& staging);

// The rotation columns of a unit quaternion as the assembly expects them.
void asteroid_rotation_columns(const glm::quat& q, glm::vec3& c0, glm::vec3& c1, glm::vec3& c2);

}  // namespace zelvo
