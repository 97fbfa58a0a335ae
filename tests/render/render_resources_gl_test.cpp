/*
 * Checks, against a live GL context, what RenderResources and SceneTextures leave behind after
 * loading from a baked asset store. The helper functions read state back from GL, and the tests
 * compare it with the objects' own ids, sizes and capacities. One test removes single entries from
 * the store and expects construction to throw. The last one streams light records of varying
 * counts through the same buffer and checks its size, contents and binding after the writes.
 */
#include "render/render_resources.h"

#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "render/frame_view.h"
#include "render/gl_bindings.h"
#include "render/light_records.h"
#include "support/baked_pak.h"
#include "support/gl_test.h"

namespace zelvo {
namespace {

using test::baked_store;

// Texture binding queries answer only for the active unit, so this switches to the wanted unit and
// then restores the previous one. The starting value of -1 matches no texture name, so a failed
// query cannot pass for a binding.
GLint bound_texture(GLenum target_binding, std::uint32_t unit) {
  GLint active = 0;
  glGetIntegerv(GL_ACTIVE_TEXTURE, &active);
  glActiveTexture(GL_TEXTURE0 + unit);
  GLint name = -1;
  glGetIntegerv(target_binding, &name);
  glActiveTexture(static_cast<GLenum>(active));
  return name;
}

GLint indexed_binding(GLenum pname, std::uint32_t index) {
  GLint name = -1;
  glGetIntegeri_v(pname, index, &name);
  return name;
}

// Uses the 64-bit query, and -1 stays in place if GL rejects the buffer name.
GLint64 buffer_size(GLuint buffer) {
  GLint64 size = -1;
  glGetNamedBufferParameteri64v(buffer, GL_BUFFER_SIZE, &size);
  return size;
}

// Reads mip level 0 only; the other levels are covered through the immutable level count.
GLint level_param(GLuint tex, GLenum pname) {
  GLint v = -1;
  glGetTextureLevelParameteriv(tex, 0, pname, &v);
  return v;
}

GLint tex_param(GLuint tex, GLenum pname) {
  GLint v = -1;
  glGetTextureParameteriv(tex, pname, &v);
  return v;
}

class RenderResourcesGl : public test::GlTest {};

TEST_F(RenderResourcesGl, BindsBuffersAndSceneTexturesToTheirFixedPoints) {
  // Units owned by others keep whatever their owners bound.
  GlTexture sky(GL_TEXTURE_CUBE_MAP);
  GlTexture atlas(GL_TEXTURE_2D);
  GlTexture shadow(GL_TEXTURE_2D);
  // Bound before the resources are built, so a constructor that touched these units would be
  // caught by the checks further down.
  glBindTextureUnit(binding::kUnitSkyCube, sky.id);
  glBindTextureUnit(binding::kUnitTextAtlas, atlas.id);
  glBindTextureUnit(binding::kUnitShadowMap, shadow.id);

  RenderResources res(baked_store());

  EXPECT_EQ(indexed_binding(GL_UNIFORM_BUFFER_BINDING, binding::kFrameUniforms),
            static_cast<GLint>(res.frame_uniforms.id));
  EXPECT_EQ(indexed_binding(GL_SHADER_STORAGE_BUFFER_BINDING, binding::kLights),
            static_cast<GLint>(res.lights.id));
  EXPECT_EQ(indexed_binding(GL_SHADER_STORAGE_BUFFER_BINDING, binding::kLightSpheres),
            static_cast<GLint>(res.light_spheres.id));
  EXPECT_EQ(buffer_size(res.frame_uniforms.id), 448);
  // Room for 64 records of 32 bytes, 2048 in all; the sphere buffer holds 64 of 16 bytes, 1024 in
  // all.
  EXPECT_EQ(buffer_size(res.lights.id), 64 * 32);
  EXPECT_EQ(buffer_size(res.light_spheres.id), 64 * 16);
  EXPECT_EQ(res.light_capacity, 64);
  EXPECT_EQ(res.light_sphere_capacity, 64);

  // Units are written as plain numbers here, so moving a texture to another unit makes this test
  // fail until the table follows.
  const struct {
    const GlTexture* tex;
    std::uint32_t unit;
    GLenum binding;
  } units[] = {
      {&res.textures.albedo, 0, GL_TEXTURE_BINDING_CUBE_MAP},
      {&res.textures.clouds, 1, GL_TEXTURE_BINDING_CUBE_MAP},
      {&res.textures.spec_mask, 2, GL_TEXTURE_BINDING_CUBE_MAP},
      {&res.textures.normal, 3, GL_TEXTURE_BINDING_CUBE_MAP},
      {&res.textures.night_albedo, 4, GL_TEXTURE_BINDING_CUBE_MAP},
      {&res.textures.vegetation, 9, GL_TEXTURE_BINDING_CUBE_MAP},
      {&res.textures.water_material, 10, GL_TEXTURE_BINDING_CUBE_MAP},
      {&res.textures.rock0, 11, GL_TEXTURE_BINDING_2D},
      {&res.textures.rock1, 12, GL_TEXTURE_BINDING_2D},
      {&res.textures.rock2, 13, GL_TEXTURE_BINDING_2D},
  };
  for (const auto& u : units) {
    EXPECT_EQ(bound_texture(u.binding, u.unit), static_cast<GLint>(u.tex->id)) << "unit " << u.unit;
  }
  EXPECT_EQ(bound_texture(GL_TEXTURE_BINDING_CUBE_MAP, binding::kUnitSkyCube), static_cast<GLint>(sky.id));
  EXPECT_EQ(bound_texture(GL_TEXTURE_BINDING_2D, binding::kUnitTextAtlas), static_cast<GLint>(atlas.id));
  EXPECT_EQ(bound_texture(GL_TEXTURE_BINDING_2D, binding::kUnitShadowMap), static_cast<GLint>(shadow.id));

  EXPECT_EQ(res.planet_mesh.index_count, 110592);
  EXPECT_EQ(res.shield_mesh.index_count, 1280 * 3);
  EXPECT_EQ(res.ship_mesh.index_count, 30);
}

TEST_F(RenderResourcesGl, EveryCubemapAndRockLoadsAtItsSizeAndFormat) {
  const SceneTextures tex(baked_store());
  // Paired by index with kPlanetCubemaps below, so the order must match that table, and its count
  // must not exceed the seven entries here.
  const GlTexture* cubes[] = {&tex.albedo, &tex.clouds, &tex.spec_mask, &tex.water_material,
                              &tex.normal, &tex.vegetation, &tex.night_albedo};
  for (std::size_t i = 0; i < kPlanetCubemapCount; ++i) {
    const PlanetCubemapInfo& info = kPlanetCubemaps[i];
    const GLuint id = cubes[i]->id;
    EXPECT_EQ(level_param(id, GL_TEXTURE_WIDTH), info.size) << info.asset;
    EXPECT_EQ(level_param(id, GL_TEXTURE_HEIGHT), info.size) << info.asset;
    EXPECT_EQ(level_param(id, GL_TEXTURE_INTERNAL_FORMAT), static_cast<GLint>(info.internal_format))
        << info.asset;
    // A full mip chain down to one texel: 1024 takes 11 levels and 512 takes 10.
    EXPECT_EQ(tex_param(id, GL_TEXTURE_IMMUTABLE_LEVELS), info.size == 1024 ? 11 : 10) << info.asset;
  }
  // Rocks have no size table, so the width is only bounded to 1..512.
  for (const GlTexture* rock : {&tex.rock0, &tex.rock1, &tex.rock2}) {
    EXPECT_GT(level_param(rock->id, GL_TEXTURE_WIDTH), 0);
    EXPECT_LE(level_param(rock->id, GL_TEXTURE_WIDTH), 512);
    EXPECT_EQ(level_param(rock->id, GL_TEXTURE_INTERNAL_FORMAT), GL_SRGB8);
    EXPECT_EQ(tex_param(rock->id, GL_TEXTURE_WRAP_S), GL_REPEAT);
    EXPECT_EQ(tex_param(rock->id, GL_TEXTURE_WRAP_T), GL_REPEAT);
  }
}

TEST_F(RenderResourcesGl, APakMissingOneFaceFailsWithThatEntrysName) {
  const char* missing[] = {"earth.albedo.face0.mip0", "earth.normal.face3.mip7",
                           "earth.night_albedo.face5.mip9"};
  for (const char* name : missing) {
    // A separate store for each round, so exactly one entry is missing each time.
    AssetStore store = baked_store();
    // erase returns the number of entries removed; 1 shows that the name really was in the store
    // and that the failure below comes from its absence.
    ASSERT_EQ(store.entries.erase(name), 1u) << name;
    try {
      RenderResources res(store);
      // Reached only if construction did not throw.
      ADD_FAILURE() << "built without " << name;
    } catch (const std::runtime_error& e) {
      // The message has to contain the full entry name, face and mip included.
      EXPECT_NE(std::string(e.what()).find(name), std::string::npos) << e.what();
    }
  }
}

TEST_F(RenderResourcesGl, LightBuffersGrowInPlaceAndKeepTheirBindings) {
  RenderResources res(baked_store());
  std::vector<SceneLight> lights(65);
  // Each radius is its index plus one, which lets a record read back from the buffer be
  // identified.
  for (std::size_t i = 0; i < lights.size(); ++i) lights[i].radius = static_cast<float>(i + 1);

  // One record more than the initial capacity of 64 forces growth, to exactly 65 records or 2080
  // bytes.
  stream_records(res.lights.id, res.light_capacity, lights.data(), 65, kLightRecordBytes);
  EXPECT_EQ(res.light_capacity, 65);
  EXPECT_EQ(buffer_size(res.lights.id), 65 * 32);

  // Ten records starting at element 20 fit, so the buffer keeps its size.
  stream_records(res.lights.id, res.light_capacity, lights.data() + 20, 10, kLightRecordBytes);
  EXPECT_EQ(res.light_capacity, 65) << "the capacity never shrinks";
  EXPECT_EQ(buffer_size(res.lights.id), 65 * 32);
  SceneLight first{};
  glGetNamedBufferSubData(res.lights.id, 0, sizeof(SceneLight), &first);
  // Element 20 has radius 21, which shows that the smaller batch was written from the start of the
  // buffer.
  EXPECT_EQ(first.radius, 21.0f);

  // A count of zero must change neither the capacity nor the binding.
  stream_records(res.lights.id, res.light_capacity, lights.data(), 0, kLightRecordBytes);
  EXPECT_EQ(res.light_capacity, 65);
  // The indexed binding still names this buffer after growth, so nothing has to be bound again.
  EXPECT_EQ(indexed_binding(GL_SHADER_STORAGE_BUFFER_BINDING, binding::kLights),
            static_cast<GLint>(res.lights.id));
  EXPECT_EQ(indexed_binding(GL_UNIFORM_BUFFER_BINDING, binding::kFrameUniforms),
            static_cast<GLint>(res.frame_uniforms.id));
}

}  // namespace
}  // namespace zelvo
