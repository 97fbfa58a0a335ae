/*
 * Builds real GL programs from a small pak of encoded shader texts and checks the active uniforms,
 * the error messages and the sequence of GL calls. Each test gets a fresh store, loaded in SetUp,
 * in which the builders find sources under ids such as shader.sky.vert. A call recorder or log
 * capture has to exist before the build it watches. Failing builds run through error_of, which
 * turns the exception into text to compare.
 */
#include "render/shader_program.h"

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "render/shader_container.h"
#include "support/gl_call_recorder.h"
#include "support/gl_context.h"
#include "support/log_capture.h"
#include "support/test_pak.h"

namespace zelvo {
namespace {

test::PakEntry shader_asset(const std::string& id, const std::string& text) {
  return {id, encode_obfuscated_shader(id, text)};
}

// frame_tint and u_tint are declared only in the included text, so this stage compiles only once
// the directive has been replaced. The directive stands after #version, which GLSL wants first,
// and before the call in main.
const char* const kVert = R"(#version 450 core
layout(location = 0) in vec3 a_position;
// #include "common/frame.glsl"
out vec3 v_colour;
void main() {
  v_colour = frame_tint(a_position);
  gl_Position = vec4(a_position, 1.0);
}
)";

// One level of includes only: the directive in here stays a comment.
const char* const kFrameInclude = R"(uniform vec3 u_tint;
vec3 frame_tint(vec3 p) { return p * u_tint; }
// #include "common/never_read.glsl"
)";

// u_gain scales the output and stays active after linking; u_unused_gain is declared but never
// read, which makes it the example of a removed uniform.
const char* const kFrag = R"(#version 450 core
in vec3 v_colour;
uniform float u_gain;
uniform float u_unused_gain;
out vec4 o_colour;
void main() { o_colour = vec4(v_colour * u_gain, 1.0); }
)";

// u_count decides which counts are written, so it survives linking. The program is built here but
// not dispatched, so no buffer has to be bound.
const char* const kComp = R"(#version 450 core
layout(local_size_x = 64) in;
layout(std430, binding = 0) buffer Out { uint counts[]; };
uniform uint u_count;
void main() { if (gl_GlobalInvocationID.x < u_count) counts[gl_GlobalInvocationID.x] = 1u; }
)";

const char* const kBrokenVert = R"(#version 450 core
void main() { gl_Position = vec4(undeclared_thing, 1.0); }
)";

const char* const kBrokenFrag = R"(#version 450 core
out vec4 o;
void main() { o = 1.0 +; }
)";

// A stage without main still compiles and fails at the link, which is what the link error test
// needs.
const char* const kFragWithoutMain = R"(#version 450 core
out vec4 o;
void helper() { o = vec4(1.0); }
)";

// bad_vs, bad_fs and no_main have one stage each, so a test that puts them into a two-stage
// program names the partner. The lost_include text decodes without error, but its include points
// to an id absent from this list.
std::vector<test::PakEntry> test_shaders() {
  return {
      shader_asset("shader.sky.vert", kVert),
      shader_asset("shader.sky.frag", kFrag),
      shader_asset("shader.common.frame.glsl", kFrameInclude),
      shader_asset("shader.fxaa.frag", kFrag),
      shader_asset("shader.cull.comp", kComp),
      // Without a fragment stage only gl_Position counts as output.
      shader_asset("shader.caster.vert",
                   "#version 450 core\nlayout(location = 0) in vec3 p;\nuniform vec3 u_tint;\n"
                   "void main() { gl_Position = vec4(p * u_tint, 1.0); }\n"),
      shader_asset("shader.bad_vs.vert", kBrokenVert),
      shader_asset("shader.bad_fs.frag", kBrokenFrag),
      shader_asset("shader.no_main.frag", kFragWithoutMain),
      shader_asset("shader.bad_cs.comp", "#version 450 core\nvoid main() { nope(); }\n"),
      shader_asset("shader.lost_include.vert", "#version 450 core\n// #include \"common/gone\"\nvoid main() {}\n"),
  };
}

class ShaderPrograms : public ::testing::Test {
 protected:
  void SetUp() override {
    ZELVO_REQUIRE_GL();
    test::load_test_pak(store_, test_shaders());
  }
  AssetStore store_;
};

std::string error_of(const std::function<void()>& fn) {
  try {
    fn();
  } catch (const std::runtime_error& e) {
    return e.what();
  }
  return "(no error)";
}

bool starts_with(const std::string& s, const std::string& prefix) { return s.rfind(prefix, 0) == 0; }

TEST_F(ShaderPrograms, BuildsEachKindWithIncludesResolvedFromThePak) {
  test::LogCapture log;
  GlProgram program = build_shader_program(store_, "sky");
  GLint linked = 0;
  glGetProgramiv(program.id, GL_LINK_STATUS, &linked);
  EXPECT_EQ(linked, GL_TRUE);
  // u_tint only exists through the included text.
  EXPECT_GE(required_uniform(program.id, "sky", "u_tint"), 0);
  EXPECT_GE(required_uniform(program.id, "sky", "u_gain"), 0);
  GLint attached = -1;
  glGetProgramiv(program.id, GL_ATTACHED_SHADERS, &attached);
  EXPECT_EQ(attached, 0) << "stages are detached after linking";

  // fxaa has no vertex asset of its own: it borrows the sky's.
  GlProgram fxaa = build_shader_program(store_, "fxaa", "sky", nullptr);
  EXPECT_GE(required_uniform(fxaa.id, "fxaa", "u_gain"), 0);

  GlProgram cull = build_compute_shader_program(store_, "cull");
  EXPECT_GE(required_uniform(cull.id, "cull", "u_count"), 0);
  GlProgram caster = build_vs_only_shader_program(store_, "caster");
  EXPECT_GE(required_uniform(caster.id, "caster", "u_tint"), 0);
  EXPECT_EQ(log.text(), "");
}

TEST_F(ShaderPrograms, StagesAreReleasedFragmentFirstOnceLinked) {
  test::GlCallRecorder rec;
  GlProgram program = build_shader_program(store_, "sky");
  std::vector<std::string> tail;
  for (const std::string& call : rec.take()) {
    // Collecting begins at the link, which leaves the compile calls out. The program is still
    // alive when the calls are taken, so glDeleteProgram isn't among them.
    if (call == "glLinkProgram" || !tail.empty()) tail.push_back(call);
  }
  // Detaching comes before deleting because GL merely flags an attached shader for deletion until
  // it is detached.
  EXPECT_EQ(tail, (std::vector<std::string>{"glLinkProgram", "glGetProgramiv", "glDetachShader",
                                            "glDetachShader", "glDeleteShader", "glDeleteShader"}));
}

TEST_F(ShaderPrograms, CompileErrorsCarryTheProgramLabelStageAndLog) {
  struct Case {
    std::function<void()> build;
    std::string prefix;
  };
  // The first name is the label, the next two the vertex and fragment assets: shimmer with bad_vs
  // fails in shader.bad_vs.vert yet reports [shimmer vertex].
  const Case cases[] = {
      // The sky's vertex stage borrowed by another program reports that program.
      {[&] { (void)build_shader_program(store_, "shimmer", "bad_vs", "sky"); },
       "compile failed [shimmer vertex]: "},
      {[&] { (void)build_shader_program(store_, "ribbon", "sky", "bad_fs"); },
       "compile failed [ribbon fragment]: "},
      {[&] { (void)build_compute_shader_program(store_, "bad_cs"); }, "compile failed [bad_cs compute]: "},
      {[&] { (void)build_vs_only_shader_program(store_, "bad_vs"); }, "compile failed [bad_vs vertex]: "},
  };
  for (const Case& c : cases) {
    test::LogCapture log;
    const std::string msg = error_of(c.build);
    EXPECT_TRUE(starts_with(msg, c.prefix)) << msg;
    EXPECT_GT(msg.size(), c.prefix.size()) << "the driver's log follows: " << msg;
    EXPECT_EQ(msg.find('\0'), std::string::npos);
    EXPECT_EQ(log.text(), "") << "nothing leaks on the way out";
  }
  EXPECT_NE(error_of(cases[0].build).find("undeclared_thing"), std::string::npos);
}

TEST_F(ShaderPrograms, LinkErrorsCarryTheLabelAndLogAndReleaseEverything) {
  test::LogCapture log;
  test::GlCallRecorder rec;
  const std::string msg = error_of([&] { (void)build_shader_program(store_, "pickup", "sky", "no_main"); });
  EXPECT_TRUE(starts_with(msg, "link failed [pickup]: ")) << msg;
  EXPECT_NE(msg.find("main"), std::string::npos) << msg;
  std::vector<std::string> deletes;
  for (const std::string& call : rec.take()) {
    if (call.rfind("glDelete", 0) == 0 || call == "glDetachShader") deletes.push_back(call);
  }
  // The failure path also detaches both stages, then deletes the program ahead of the shaders, so
  // a throwing build leaves none of the three objects behind.
  EXPECT_EQ(deletes, (std::vector<std::string>{"glDetachShader", "glDetachShader", "glDeleteProgram",
                                               "glDeleteShader", "glDeleteShader"}));
  EXPECT_EQ(log.text(), "");
}

TEST_F(ShaderPrograms, AssetsAreReadBeforeAnythingIsCompiled) {
  test::GlCallRecorder rec;
  // The null vertex name falls back to the label, and shader.sky.vert exists; just the fragment
  // asset is missing. Compiling the vertex stage before reading the fragment would leave
  // glCreateShader in the recording.
  EXPECT_EQ(error_of([&] { (void)build_shader_program(store_, "sky", nullptr, "absent"); }),
            "required asset not in pak: shader.absent.frag");
  EXPECT_EQ(rec.take(), std::vector<std::string>{});
  EXPECT_EQ(error_of([&] { (void)build_vs_only_shader_program(store_, "lost_include"); }),
            "required asset not in pak: shader.common.gone");
  // A store without a pak has its own message, distinct from a loaded pak that lacks the asset.
  AssetStore empty;
  EXPECT_EQ(error_of([&] { (void)build_compute_shader_program(empty, "cull"); }),
            "asset pak not loaded; required asset missing: shader.cull.comp");
}

// GL reports location -1 for such names and ignores uniform writes to it, so without the exception
// a removed or mistyped uniform would go unnoticed. The second call shows that the message carries
// the label passed in, not the name used for the build.
TEST_F(ShaderPrograms, RequiredUniformRefusesRemovedAndMissingUniforms) {
  GlProgram program = build_shader_program(store_, "sky");
  // Declared but without effect on the output: the compiler drops it.
  EXPECT_EQ(error_of([&] { (void)required_uniform(program.id, "sky", "u_unused_gain"); }),
            "required uniform 'u_unused_gain' missing or optimized out in program 'sky'");
  EXPECT_EQ(error_of([&] { (void)required_uniform(program.id, "sky pass", "u_nothing"); }),
            "required uniform 'u_nothing' missing or optimized out in program 'sky pass'");
}

}  // namespace
}  // namespace zelvo
