/*
 * Creates the GPU objects that several passes share and attaches them to fixed binding points and
 * texture units. Two tables name the images, SceneTextures loads them by row number, and
 * RenderResources then allocates the buffers and binds everything once. During the run,
 * stream_records refills the light buffers without touching those bindings. The shadow map is made
 * apart from this, by make_shadow_map, and its caller binds it. All of it needs a current GL
 * context.
 */
#include "render/render_resources.h"

#include <limits>
#include <stdexcept>
#include <string>

#include "render/frame_view.h"
#include "render/gl_bindings.h"
#include "render/light_records.h"
#include "render/mesh_builders.h"
#include "render/mesh_data.h"
#include "render/texture.h"

namespace zelvo {

// The sRGB formats are decoded to linear values when sampled; the other formats deliver their
// stored numbers as they are. The RenderResources constructor binds through the binding constants
// and not through the last column, so a unit changed here has to be changed there as well.
const PlanetCubemapInfo kPlanetCubemaps[kPlanetCubemapCount] = {
    {"earth.albedo", 512, GL_COMPRESSED_SRGB_S3TC_DXT1_EXT, binding::kUnitAlbedo},
    {"earth.clouds", 512, GL_COMPRESSED_RED_RGTC1, binding::kUnitClouds},
    {"earth.spec_mask", 512, GL_COMPRESSED_RED_RGTC1, binding::kUnitSpecMask},
    {"earth.water_material", 512, GL_COMPRESSED_RGBA_BPTC_UNORM, binding::kUnitWaterMaterial},
    {"earth.normal", 1024, GL_COMPRESSED_RG_RGTC2, binding::kUnitNormal},
    {"earth.vegetation", 1024, GL_COMPRESSED_RED_RGTC1, binding::kUnitVegetation},
    {"earth.night_albedo", 512, GL_COMPRESSED_SRGB_ALPHA_BPTC_UNORM, binding::kUnitNightLights},
};

const RockTextureInfo kRockTextures[kRockTextureCount] = {
    {"asteroid.rock0", "assets/asteroids/1.jpg", binding::kUnitRock0},
    {"asteroid.rock1", "assets/asteroids/2.jpg", binding::kUnitRock1},
    {"asteroid.rock2", "assets/asteroids/3.jpg", binding::kUnitRock2},
};

namespace {

// The index is a row of kPlanetCubemaps, and SceneTextures passes it as a literal. Rows and
// literals must move together: with rows 3 and 4 swapped, the water_material member would receive
// earth.normal.
GlTexture load_planet_cubemap(const AssetStore& store, std::size_t i) {
  const PlanetCubemapInfo& info = kPlanetCubemaps[i];
  return detail::load_compressed_baked_cubemap(store, info.asset, info.size, info.internal_format);
}

GlTexture load_rock(const AssetStore& store, std::size_t i) {
  const RockTextureInfo& info = kRockTextures[i];
  // The image bytes go as soon as they are on the GPU.
  GlTexture tex = [&] {
    const AssetBlob blob = store.read(info.asset, info.loose_path);
    return load_texture_2d(blob, 3, GL_SRGB8, GL_RGB, kRockMaxWidth);
  }();
  // The loader repeats along S only; rocks tile both ways.
  glTextureParameteri(tex.id, GL_TEXTURE_WRAP_T, GL_REPEAT);
  return tex;
}

}  // namespace

SceneTextures::SceneTextures(const AssetStore& store)
    : albedo(load_planet_cubemap(store, 0)),
      clouds(load_planet_cubemap(store, 1)),
      spec_mask(load_planet_cubemap(store, 2)),
      water_material(load_planet_cubemap(store, 3)),
      normal(load_planet_cubemap(store, 4)),
      vegetation(load_planet_cubemap(store, 5)),
      night_albedo(load_planet_cubemap(store, 6)),
      rock0(load_rock(store, 0)),
      rock1(load_rock(store, 1)),
      rock2(load_rock(store, 2)) {}

// The two capacities must equal the record counts allocated in the body, because stream_records
// trusts them when it decides whether new data fits the existing storage.
RenderResources::RenderResources(const AssetStore& store)
    : frame_uniforms(),
      lights(),
      light_spheres(),
      light_capacity(kInitialLightCapacity),
      light_sphere_capacity(kInitialLightCapacity),
      // The CPU arrays are temporaries: freed as soon as each mesh is up.
      planet_mesh(upload_mesh(make_uv_sphere(96, 192))),
      shield_mesh(upload_mesh(make_icosphere(1.0f, 3))),
      ship_mesh(make_ship_mesh()),
      textures(store) {
  glNamedBufferData(frame_uniforms.id, sizeof(FrameUniforms), nullptr, GL_DYNAMIC_DRAW);
  glBindBufferBase(GL_UNIFORM_BUFFER, binding::kFrameUniforms, frame_uniforms.id);
  glNamedBufferData(lights.id, static_cast<GLsizeiptr>(kInitialLightCapacity * kLightRecordBytes),
                    nullptr, GL_STREAM_DRAW);
  // glBindBufferBase attaches the whole buffer by name, whatever its size at the time of use, so
  // the binding still holds after stream_records gives the buffer larger storage.
  glBindBufferBase(GL_SHADER_STORAGE_BUFFER, binding::kLights, lights.id);
  glNamedBufferData(light_spheres.id,
                    static_cast<GLsizeiptr>(kInitialLightCapacity * kLightSphereBytes), nullptr,
                    GL_STREAM_DRAW);
  glBindBufferBase(GL_SHADER_STORAGE_BUFFER, binding::kLightSpheres, light_spheres.id);

  glBindTextureUnit(binding::kUnitAlbedo, textures.albedo.id);
  glBindTextureUnit(binding::kUnitClouds, textures.clouds.id);
  glBindTextureUnit(binding::kUnitSpecMask, textures.spec_mask.id);
  glBindTextureUnit(binding::kUnitNormal, textures.normal.id);
  glBindTextureUnit(binding::kUnitNightLights, textures.night_albedo.id);
  glBindTextureUnit(binding::kUnitVegetation, textures.vegetation.id);
  glBindTextureUnit(binding::kUnitWaterMaterial, textures.water_material.id);
  glBindTextureUnit(binding::kUnitRock0, textures.rock0.id);
  glBindTextureUnit(binding::kUnitRock1, textures.rock1.id);
  glBindTextureUnit(binding::kUnitRock2, textures.rock2.id);
}

void stream_records(GLuint buffer, std::int64_t& capacity, const void* records, std::size_t count,
                    std::size_t record_bytes) {
  if (count == 0 || records == nullptr || record_bytes == 0) return;
  // Dividing the limit avoids the multiplication that could overflow, and the early return above
  // has already ruled out a zero divisor.
  if (count > static_cast<std::size_t>(std::numeric_limits<GLsizeiptr>::max()) / record_bytes) {
    throw std::runtime_error("stream_records: " + std::to_string(count) +
                             " records do not fit a GL buffer size");
  }
  const auto bytes = static_cast<GLsizeiptr>(count * record_bytes);
  // With a capacity of 100 and 150 records of 16 bytes, the storage is replaced by 2400 bytes and
  // the capacity becomes 150. A following call with 120 records keeps that storage and writes 1920
  // bytes.
  if (static_cast<std::int64_t>(count) > capacity) {
    glNamedBufferData(buffer, bytes, records, GL_STREAM_DRAW);
    capacity = static_cast<std::int64_t>(count);
  } else {
    // The old contents are given up first, so the driver may hand out fresh memory instead of
    // waiting for draws that still read the previous frame's records.
    glInvalidateBufferData(buffer);
    glNamedBufferSubData(buffer, 0, bytes, records);
  }
}

GlTexture make_shadow_map() {
  GlTexture map(GL_TEXTURE_2D);
  glTextureStorage2D(map.id, 1, GL_DEPTH_COMPONENT32F, kShadowMapSize, kShadowMapSize);
  glTextureParameteri(map.id, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTextureParameteri(map.id, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glTextureParameteri(map.id, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_BORDER);
  glTextureParameteri(map.id, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_BORDER);
  // With comparison on, a shadow sampler returns the result of the depth test and not the depth: 1
  // where the reference is less than or equal to the stored value. Linear filtering then blends
  // neighbouring results, which softens the shadow's edge.
  glTextureParameteri(map.id, GL_TEXTURE_COMPARE_MODE, GL_COMPARE_REF_TO_TEXTURE);
  glTextureParameteri(map.id, GL_TEXTURE_COMPARE_FUNC, GL_LEQUAL);
  // Outside the map counts as lit: the border depth 1 passes every compare.
  const float border[4] = {1.0f, 1.0f, 1.0f, 1.0f};
  glTextureParameterfv(map.id, GL_TEXTURE_BORDER_COLOR, border);
  return map;
}

}  // namespace zelvo
