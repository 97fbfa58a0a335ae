#pragma once
// GPU objects that several passes share for the whole run: the frame uniform
// buffer, the two light buffers, the planet, shield and ship meshes, and the
// scene textures (seven baked planet cubemaps, three rock textures).
//
// The constructor binds every one of them to its fixed binding point or
// texture unit (render/gl_bindings.h) once; nothing rebinds them afterwards,
// so programs use them without per-draw binding. Texture units 5 (sky), 6
// (text) and 24 (shadow map) belong to their owners and are left alone here.

#include <cstddef>
#include <cstdint>

#include "assets_io/asset_store.h"
#include "render/gl.h"
#include "render/gl_objects.h"
#include "render/mesh.h"

namespace zelvo {

struct PlanetCubemapInfo {
  const char* asset;  // baked cubemap name in the pak
  int size;           // face size of level 0
  GLenum internal_format;
  std::uint32_t unit;
};

// In construction order.
inline constexpr std::size_t kPlanetCubemapCount = 7;
extern const PlanetCubemapInfo kPlanetCubemaps[kPlanetCubemapCount];

struct RockTextureInfo {
  const char* asset;
  const char* loose_path;
  std::uint32_t unit;
};
inline constexpr std::size_t kRockTextureCount = 3;
extern const RockTextureInfo kRockTextures[kRockTextureCount];
inline constexpr int kRockMaxWidth = 512;

// Released in reverse member order (rock 2 first, planet albedo last).
struct SceneTextures {
  // Loads the seven cubemaps from the pak only, then the rock images (pak or
  // loose file). Binds nothing. Throws naming the asset that failed.
  explicit SceneTextures(const AssetStore& store);

  GlTexture albedo;
  GlTexture clouds;
  GlTexture spec_mask;
  GlTexture water_material;
  GlTexture normal;
  GlTexture vegetation;
  GlTexture night_albedo;
  GlTexture rock0;
  GlTexture rock1;
  GlTexture rock2;
};

// Released in reverse member order: textures, meshes, then the buffers.
struct RenderResources {
  explicit RenderResources(const AssetStore& store);

  GlBuffer frame_uniforms;  // 448 bytes, uniform binding 0
  GlBuffer lights;          // light records, storage binding 4
  GlBuffer light_spheres;   // vec4 per light, storage binding 8
  std::int64_t light_capacity = 0;         // records, not bytes
  std::int64_t light_sphere_capacity = 0;  // records, not bytes
  Mesh planet_mesh;  // uv sphere, 96 stacks x 192 slices, unit radius
  Mesh shield_mesh;  // icosphere(1, 3): 1280 flat triangles
  Mesh ship_mesh;
  SceneTextures textures;
};

// Streams `count` records of `record_bytes` each into `buffer`. When the
// records need more than `capacity`, the storage is replaced by exactly that
// many (stream draw, same name, so every binding of the buffer stays) and the
// capacity grows to `count`; otherwise the old contents are invalidated and
// the records written from offset 0. The capacity never shrinks; an empty
// list uploads nothing.
void stream_records(GLuint buffer, std::int64_t& capacity, const void* records,
                    std::size_t count, std::size_t record_bytes);

// The sun's shadow map as the renderer draws and samples it: float depth,
// kShadowMapSize square, compared in hardware. Binds nothing.
GlTexture make_shadow_map();

}  // namespace zelvo
