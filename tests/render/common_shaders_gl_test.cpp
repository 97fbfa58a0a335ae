// The shared shader text in shaders/common/ as the baked pak ships it:
// it compiles in every stage that includes it, and the blocks it declares
// match the C++ records byte for byte.

#include <algorithm>
#include <cstddef>
#include <stdexcept>
#include <string>

#include <glm/common.hpp>
#include <glm/vec4.hpp>
#include <gtest/gtest.h>

#include "render/frame_view.h"
#include "render/gl_bindings.h"
#include "render/gl_objects.h"
#include "render/light_records.h"
#include "render/shader_program.h"
#include "render/shader_source.h"
#include "support/baked_pak.h"
#include "support/gl_test.h"

namespace zelvo {
namespace {

using test::baked_store;

// The text is taken by value because the includes are expanded in place, and c_str() is only
// fetched afterwards.
GlShader compile_with_includes(GLenum type, std::string text) {
  expand_shader_includes(baked_store(), text);
  return compile_shader(type, "common_test", text.c_str());
}

// Takes pointers because an initializer_list would need to copy the shader objects. A failed link
// throws with the driver's log, which ends the test with the reason in its output.
GlProgram link(std::initializer_list<const GlShader*> shaders) {
  GlProgram p;
  for (const GlShader* s : shaders) glAttachShader(p.id, s->id);
  glLinkProgram(p.id);
  GLint ok = 0;
  glGetProgramiv(p.id, GL_LINK_STATUS, &ok);
  if (ok != GL_TRUE) throw std::runtime_error("link failed: " + get_program_info_log(p.id));
  return p;
}

// PLANET_VARYINGS_OUT has to be defined before the include that reads it. The fragment shader
// includes the same varyings without it, so linking the two checks that both sides of planet_io
// agree. The light sum is multiplied by 0.0: it makes the vertex stage use the lighting code
// without moving world_pos.
const char* kVertex = R"(#version 450 core
#define PLANET_VARYINGS_OUT
// #include "common/frame.glsl"
// #include "common/lights.glsl"
// #include "common/planet_varyings.glsl"
layout(location = 0) in vec3 aPos;
void main() {
  vec3 n = normalize(aPos);
  LightSum one = point_light(scene_lights[0], aPos, n, normalize(frame.eye - aPos), 8.0);
  planet_io.world_pos = aPos + one.diffuse * 0.0;
  planet_io.world_normal = n;
  planet_io.planet_dir = n;
  gl_Position = frame.view_proj * vec4(aPos, 1.0);
}
)";

// Each helper's result flows into out_color. That matters because program queries only find active
// resources: a block or sampler the linker drops as unused would come back as missing in the
// layout tests.
const char* kFragment = R"(#version 450 core
// #include "common/frame.glsl"
// #include "common/lights.glsl"
// #include "common/shadow.glsl"
// #include "common/planet_varyings.glsl"
layout(location = 0) out vec4 out_color;
void main() {
  vec3 n = normalize(planet_io.world_normal);
  vec3 v = normalize(frame.eye - planet_io.world_pos);
  LightSum sun = sun_light(n, v, 32.0);
  LightSum pts = clustered_point_lights(gl_FragCoord.xy, planet_io.world_pos, n, v, 16.0);
  float shadow = sun_shadow(planet_io.world_pos, n);
  vec3 c = (sun.diffuse * shadow + pts.diffuse) * 0.5 + sun.specular * shadow + pts.specular;
  c += planet_io.planet_dir * 0.01;
  out_color = vec4(apply_cluster_debug(c, gl_FragCoord.xy, planet_io.world_pos), 1.0);
}
)";

// This stage has no gl_FragCoord, so the cluster lookup gets its screen position and depth as
// plain arguments. The program is compiled and linked but not dispatched, so binding 7 needs no
// buffer.
const char* kCompute = R"(#version 450 core
layout(local_size_x = 64) in;
// #include "common/frame.glsl"
// #include "common/lights.glsl"
layout(std430, binding = 7) writeonly buffer Out { float values[]; };
void main() {
  uint i = gl_GlobalInvocationID.x;
  values[i] = float(cluster_index(vec2(i), frame_view_depth(light_spheres[0].xyz))) +
              float(cluster_records[i].x);
}
)";

// Reads one integer property of a named program resource. A name that is not active gives -1,
// which is no valid size, offset, stride or binding, so the caller's comparison fails instead of
// passing by chance.
GLint resource_int(GLuint program, GLenum interface, const char* name, GLenum prop) {
  const GLuint index = glGetProgramResourceIndex(program, interface, name);
  if (index == GL_INVALID_INDEX) return -1;
  GLint value = -1;
  glGetProgramResourceiv(program, interface, index, 1, &prop, 1, nullptr, &value);
  return value;
}

class CommonShadersGl : public test::GlTest {};

TEST_F(CommonShadersGl, CompileInVertexFragmentAndComputeStages) {
  const GlShader vs = compile_with_includes(GL_VERTEX_SHADER, kVertex);
  const GlShader fs = compile_with_includes(GL_FRAGMENT_SHADER, kFragment);
  const GlProgram graphics = link({&vs, &fs});
  const GlShader cs = compile_with_includes(GL_COMPUTE_SHADER, kCompute);
  const GlProgram compute = link({&cs});
  // Only the shared shadow sampler is looked up by name by the passes.
  EXPECT_GE(glGetUniformLocation(graphics.id, "uShadowMap"), 0);
  // No code here sets the sampler, so the value read is the unit the shader text itself declares.
  GLint unit = -1;
  glGetUniformiv(graphics.id, glGetUniformLocation(graphics.id, "uShadowMap"), &unit);
  EXPECT_EQ(unit, static_cast<GLint>(binding::kUnitShadowMap));
}

TEST_F(CommonShadersGl, FrameBlockMatchesTheCppLayout) {
  const GlShader vs = compile_with_includes(GL_VERTEX_SHADER, kVertex);
  const GlShader fs = compile_with_includes(GL_FRAGMENT_SHADER, kFragment);
  const GlProgram p = link({&vs, &fs});

  // The size check catches members added at the end of one side only, which the offsets below
  // would not notice.
  EXPECT_EQ(resource_int(p.id, GL_UNIFORM_BLOCK, "FrameUniforms", GL_BUFFER_DATA_SIZE),
            static_cast<GLint>(sizeof(FrameUniforms)));
  EXPECT_EQ(resource_int(p.id, GL_UNIFORM_BLOCK, "FrameUniforms", GL_BUFFER_BINDING),
            static_cast<GLint>(binding::kFrameUniforms));
  // A field added to the block belongs in this table too. The pads are listed because they hold
  // later fields in place: a vec3 such as eye takes 12 bytes but is aligned to 16, so whatever
  // follows it must agree on both sides.
  const struct {
    const char* name;
    std::size_t offset;
  } fields[] = {
      {"view_proj", offsetof(FrameUniforms, view_proj)},
      {"view", offsetof(FrameUniforms, view)},
      {"proj", offsetof(FrameUniforms, proj)},
      {"inv_sky_view_proj", offsetof(FrameUniforms, inv_sky_view_proj)},
      {"eye", offsetof(FrameUniforms, eye)},
      {"time", offsetof(FrameUniforms, time)},
      {"sun_dir", offsetof(FrameUniforms, sun_dir)},
      {"sun_w", offsetof(FrameUniforms, sun_w)},
      {"cam_right", offsetof(FrameUniforms, cam_right)},
      {"pad0", offsetof(FrameUniforms, pad0)},
      {"cam_up", offsetof(FrameUniforms, cam_up)},
      {"light_count", offsetof(FrameUniforms, light_count)},
      {"viewport_size", offsetof(FrameUniforms, viewport_size)},
      {"lighting_mode", offsetof(FrameUniforms, lighting_mode)},
      {"cluster_debug", offsetof(FrameUniforms, cluster_debug)},
      {"render_size", offsetof(FrameUniforms, render_size)},
      {"slice_scale", offsetof(FrameUniforms, slice_scale)},
      {"slice_bias", offsetof(FrameUniforms, slice_bias)},
      {"cluster_dims", offsetof(FrameUniforms, cluster_dims)},
      {"pad1", offsetof(FrameUniforms, pad1)},
      {"light_view_proj", offsetof(FrameUniforms, light_view_proj)},
      {"shadow_params", offsetof(FrameUniforms, shadow_params)},
      {"shadow_texel", offsetof(FrameUniforms, shadow_texel)},
      {"shadow_quality", offsetof(FrameUniforms, shadow_quality)},
  };
  // GL names the members of a block that has an instance name by the block's name, so the query
  // asks for FrameUniforms.eye although the shaders write frame.eye.
  for (const auto& f : fields) {
    const std::string name = std::string("FrameUniforms.") + f.name;
    EXPECT_EQ(resource_int(p.id, GL_UNIFORM, name.c_str(), GL_OFFSET), static_cast<GLint>(f.offset))
        << f.name;
  }
}

TEST_F(CommonShadersGl, LightRecordsMatchTheUploadedLayout) {
  const GlShader vs = compile_with_includes(GL_VERTEX_SHADER, kVertex);
  const GlShader fs = compile_with_includes(GL_FRAGMENT_SHADER, kFragment);
  const GlProgram p = link({&vs, &fs});
  // The offsets leave no gap: position covers bytes 0 to 11, radius starts at 12, color at 16 and
  // intensity at 16 + 12 = 28. These names carry no block prefix, unlike those of FrameUniforms,
  // because the shaders reach scene_lights without an instance name.
  const struct {
    const char* name;
    GLint offset;
  } members[] = {{"scene_lights[0].position", 0},
                 {"scene_lights[0].radius", 12},
                 {"scene_lights[0].color", 16},
                 {"scene_lights[0].intensity", 28}};
  for (const auto& m : members) {
    // The top-level stride is the distance from one scene_lights element to the next, so it must
    // be the same whichever member is asked. If it differed from kLightRecordBytes, the first
    // light would still read correctly and the later ones would drift.
    EXPECT_EQ(resource_int(p.id, GL_BUFFER_VARIABLE, m.name, GL_OFFSET), m.offset) << m.name;
    EXPECT_EQ(resource_int(p.id, GL_BUFFER_VARIABLE, m.name, GL_TOP_LEVEL_ARRAY_STRIDE),
              static_cast<GLint>(kLightRecordBytes))
        << m.name;
  }
  // The elements here are plain vectors, not structs, so the array itself is the queried variable
  // and its own stride is the record size.
  EXPECT_EQ(resource_int(p.id, GL_BUFFER_VARIABLE, "cluster_records[0]", GL_ARRAY_STRIDE),
            static_cast<GLint>(kClusterRecordBytes));
  const struct {
    const char* block;
    std::uint32_t binding;
  } blocks[] = {{"SceneLightBuffer", binding::kLights},
                {"ClusterRecordBuffer", binding::kClusters},
                {"ClusterLightIndexBuffer", binding::kClusterLightLists}};
  for (const auto& b : blocks) {
    EXPECT_EQ(resource_int(p.id, GL_SHADER_STORAGE_BLOCK, b.block, GL_BUFFER_BINDING),
              static_cast<GLint>(b.binding))
        << b.block;
  }
}

// The depth-slice debug view: a chase view spans 10-15 slices, and with hue
// steps of 1/24 its neighbours were the same teal. Every slice must stand apart
// from its neighbour, and slices a few apart should not repeat a colour.
TEST_F(CommonShadersGl, NeighbouringDepthSlicesShowClearlyDifferentColours) {
  // One group of 32 invocations writes one tint each, so a single dispatch covers the 24 slices
  // compared below; the last eight entries are not looked at.
  const GlShader cs = compile_with_includes(GL_COMPUTE_SHADER, R"(#version 450 core
layout(local_size_x = 32) in;
// #include "common/frame.glsl"
// #include "common/lights.glsl"
layout(std430, binding = 7) writeonly buffer Out { vec4 tints[]; };
void main() { tints[gl_GlobalInvocationID.x] = vec4(cluster_slice_tint(int(gl_GlobalInvocationID.x)), 0.0); }
)");
  const GlProgram p = link({&cs});
  constexpr int kSlices = 24;
  GlBuffer out;
  // A vec4 takes 16 bytes in a std430 array, so 32 * 16 = 512 bytes match the size of the tints
  // array read back.
  glNamedBufferData(out.id, 32 * 16, nullptr, GL_STATIC_READ);
  glBindBufferBase(GL_SHADER_STORAGE_BUFFER, 7, out.id);
  glUseProgram(p.id);
  glDispatchCompute(1, 1, 1);
  // Shader writes to a storage buffer are not ordered against later buffer reads by themselves.
  // Without this barrier glGetNamedBufferSubData could return the contents from before the
  // dispatch.
  glMemoryBarrier(GL_BUFFER_UPDATE_BARRIER_BIT);
  glm::vec4 tints[32];
  glGetNamedBufferSubData(out.id, 0, sizeof(tints), tints);
  glUseProgram(0);
  glBindBufferBase(GL_SHADER_STORAGE_BUFFER, 7, 0);

  // The distance is the largest difference in a single channel: (1.0, 0.2, 0.0) and (0.3, 0.2,
  // 0.1) are 0.7 apart, enough for direct neighbours.
  const auto apart = [](glm::vec4 a, glm::vec4 b) {
    const glm::vec3 d = glm::abs(glm::vec3(a) - glm::vec3(b));
    return std::max({d.x, d.y, d.z});
  };
  for (int s = 0; s < kSlices; ++s) {
    // Pairs that would run past the last slice are skipped: slice 22 is only compared with 23, and
    // slice 23 starts no pair.
    for (int gap = 1; gap <= 3 && s + gap < kSlices; ++gap) {
      EXPECT_GT(apart(tints[s], tints[s + gap]), gap == 1 ? 0.6f : 0.25f) << "slices " << s << " and " << s + gap;
    }
  }
}

// A plain TEST, so it makes the context and opens and closes the error watch itself. The error is
// deliberate and is taken out before the watch ends.
TEST(GlErrorFixture, CollectsErrorsRaisedDuringATest) {
  ASSERT_TRUE(test::ensure_gl_context());
  test::begin_gl_error_watch();
  glBindBuffer(0x1234, 0);  // not a buffer target
  // A valid call after the bad one: exactly one error must be collected, and it must name the call
  // that raised it.
  glBindBuffer(GL_ARRAY_BUFFER, 0);
  const std::vector<std::string> errors = test::take_gl_errors();
  test::end_gl_error_watch();
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0], "GL error 0x0500 (GL_INVALID_ENUM) in glBindBuffer");
}

}  // namespace
}  // namespace zelvo
