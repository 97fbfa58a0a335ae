/*
 * Writes a real pak into a temporary directory, loads it and reads shaders from it, from asset
 * lookup through decoding to include expansion. Name and stage form the asset id, so sky and vert
 * lead to shader.sky.vert. Tests call load first, except the one about a store without a pak.
 */
#include "render/shader_source.h"

#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "render/shader_container.h"
#include "support/scoped_fs.h"
#include "tools/pak_writer.h"

namespace zelvo {
namespace {

bake::PakEntry shader_entry(const std::string& id, const std::string& text) {
  return {id, encode_obfuscated_shader(id, text)};
}

struct ShaderSourceTest : ::testing::Test {
  test::TempDir dir;
  AssetStore store;

  // ASSERT_TRUE returns from this function alone, so after a failed load the test body still runs
  // on.
  void load(std::vector<bake::PakEntry> entries) {
    test::write_file(dir / "zelvo.pak", bake::write_pak(std::move(entries)));
    ASSERT_TRUE(store.try_load_pak(dir / "zelvo.pak"));
  }
  std::string error_of(const std::string& name, const std::string& stage) {
    try {
      read_shader(store, name, stage);
    } catch (const std::runtime_error& e) {
      return e.what();
    }
    return "read";
  }
};

TEST_F(ShaderSourceTest, ReadsTheStageAssetAndExpandsItsIncludesFromThePak) {
  load({
      shader_entry("shader.sky.vert", "#version 450\n// #include \"common/frame.glsl\"\nvoid main(){}\n"),
      shader_entry("shader.common.frame.glsl", "uniform mat4 m;\n// #include \"nested\"\n"),
  });
  EXPECT_EQ(read_shader(store, "sky", "vert"),
            "#version 450\nuniform mat4 m;\n// #include \"nested\"\nvoid main(){}\n");
}

TEST_F(ShaderSourceTest, FailuresNameTheAssetThatFailed) {
  bake::PakEntry moved = shader_entry("shader.sky.frag", "x\n");
  moved.name = "shader.sky.comp";  // a valid container stored under another id
  load({
      shader_entry("shader.a.vert", "// #include \"missing\"\n"),
      shader_entry("shader.b.vert", "// #include \"bad\"\n"),
      {"shader.bad", {1, 2, 3}},
      moved,
  });
  // Shaders a and b decode without error themselves; the message names the include that failed,
  // not the shader that asked for it.
  EXPECT_EQ(error_of("a", "vert"), "required asset not in pak: shader.missing");
  EXPECT_EQ(error_of("b", "vert"), "shader asset missing ZSHOBF1 header: shader.bad");
  EXPECT_EQ(error_of("sky", "comp"), "shader asset id seed mismatch: shader.sky.comp");
  // The renamed entry left nothing under the frag id.
  EXPECT_EQ(error_of("sky", "frag"), "required asset not in pak: shader.sky.frag");
}

TEST_F(ShaderSourceTest, WithoutAPakTheFirstShaderEndsStartUp) {
  EXPECT_EQ(error_of("skybox", "vert"), "asset pak not loaded; required asset missing: shader.skybox.vert");
}

}  // namespace
}  // namespace zelvo
