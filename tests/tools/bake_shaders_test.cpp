/*
 * Checks the shader bake and the bake driver against real files in temporary folders. The fixture
 * writes sources under shaders/, bakes them in memory and decodes the entries back to text, so its
 * tests compare readable sources or an error message. The full bake test goes further: it writes
 * the output to disk and reads the pak back through AssetStore. Each test makes its own source
 * folder or output, so none depends on another's files.
 */
#include "tools/bake_shaders.h"

#include <map>
#include <stdexcept>
#include <string>

#include <gtest/gtest.h>

#include "assets_io/asset_store.h"
#include "render/shader_container.h"
#include "support/scoped_fs.h"
#include "tools/bake_driver.h"

namespace zelvo {
namespace {

struct BakeShadersTest : ::testing::Test {
  test::TempDir src;
  bake::BakeConfig config() const { return {src.path(), {}, {}}; }
  void shader(const std::string& rel, std::string_view text) { test::write_file(src / "shaders" / rel, text); }

  std::map<std::string, std::string> bake_texts() {
    bake::BakeOutput out;
    bake::bake_shaders(out, config());
    std::map<std::string, std::string> texts;
    for (const auto& e : out.entries) texts[e.name] = decode_obfuscated_shader(e.name, e.bytes);
    return texts;
  }
  // Turns the outcome into one string, the exception's message or "baked", so a single EXPECT_EQ
  // covers both. Exceptions other than runtime_error pass through and fail the test.
  std::string bake_error() {
    try {
      bake_texts();
    } catch (const std::runtime_error& e) {
      return e.what();
    }
    return "baked";
  }
};

TEST_F(BakeShadersTest, PacksStagesAndIncludesUnderTheirAssetIds) {
  shader("sky.vert", "#version 450\n// #include \"common/frame.glsl\"\nvoid main(){}\n");
  shader("sky.frag", "void main(){}");  // no closing line feed
  // An empty source still gains a line feed, so it bakes to "\n".
  shader("light_cull.comp", "");
  shader("common/frame.glsl", "layout(std140) uniform F { mat4 m; };");
  // Names starting with a dot, file or folder, must stay out: whole maps are compared below, so an
  // extra name fails the test.
  shader(".sky.vert.swp", "editor scratch");
  shader(".hidden/x.glsl", "ignored");

  const auto texts = bake_texts();
  const std::map<std::string, std::string> expected = {
      {"shader.sky.vert", "#version 450\n// #include \"common/frame.glsl\"\nvoid main(){}\n"},
      {"shader.sky.frag", "void main(){}\n"},
      {"shader.light_cull.comp", "\n"},
      {"shader.common.frame.glsl", "layout(std140) uniform F { mat4 m; };\n"},
  };
  EXPECT_EQ(texts, expected);
}

TEST_F(BakeShadersTest, IncludedTextEndsWithALineFeedSoTheNextLineStaysSeparate) {
  shader("a.frag", "// #include \"inc\"\nvoid main(){}\n");
  shader("inc", "float x;");
  auto texts = bake_texts();
  std::string text = texts.at("shader.a.frag");
  // The directive line gives way to the baked include; without the line feed added to "float x;"
  // the result would run on as "float x;void main(){}".
  expand_shader_includes_with(text, [&texts](const std::string& id) { return texts.at(id); });
  EXPECT_EQ(text, "float x;\nvoid main(){}\n");
}

TEST_F(BakeShadersTest, NoShaderFolderBakesNothing) {
  bake::BakeOutput out;
  bake::bake_shaders(out, config());
  EXPECT_TRUE(out.entries.empty());
}

TEST_F(BakeShadersTest, BadInputsFailWithTheFileAndTheReason) {
  {
    // The explicit length 9 keeps the bytes after the NUL; built from the pointer alone, the view
    // would stop after "void".
    shader("bad.frag", std::string_view("void\0main", 9));
    EXPECT_EQ(bake_error(), "shader source contains a NUL byte at offset 4: " + (src / "shaders" / "bad.frag").string());
    // Removed so that the next case fails for its own reason, and so that the final bake finds no
    // bad source.
    std::filesystem::remove(src / "shaders/bad.frag");
  }
  {
    // Not "nul.glsl": Windows reads that name as its null device.
    shader("inc/zero.glsl", std::string_view("\0", 1));
    EXPECT_EQ(bake_error(), "shader source contains a NUL byte at offset 0: " +
                                (src / "shaders" / "inc" / "zero.glsl").string());
    std::filesystem::remove(src / "shaders/inc/zero.glsl");
  }
  {
    shader("m.vert", "// #include \"common/missing.glsl\"\n");
    EXPECT_EQ(bake_error(), (src / "shaders" / "m.vert").string() +
                                ": include \"common/missing.glsl\" names shader.common.missing.glsl, but no file "
                                "under shaders/ gives that asset");
    std::filesystem::remove(src / "shaders/m.vert");
  }
  {
    shader("q.comp", "x\n// #include \"open\n");
    EXPECT_EQ(bake_error(), (src / "shaders" / "q.comp").string() + ": shader include directive missing closing quote");
    std::filesystem::remove(src / "shaders/q.comp");
  }
  EXPECT_EQ(bake_error(), "baked");
}

TEST_F(BakeShadersTest, DirectivesInsideIncludesAreNotChecked) {
  // Includes are expanded one level only, so a directive inside one is a comment.
  shader("lib.glsl", "// #include \"nowhere\"\n");
  // This directive names an existing file, so it passes; only the one inside lib.glsl points
  // nowhere.
  shader("s.frag", "// #include \"lib.glsl\"\n");
  EXPECT_EQ(bake_error(), "baked");
}

TEST_F(BakeShadersTest, FullBakeIsDeterministicAndWritesPakAndLooseFiles) {
  shader("b.frag", "b\n");
  shader("a.vert", "a\n");
  test::TempDir out1;
  test::TempDir out2;
  test::write_file(src / "font.ttf", std::string_view("\0\1\0\0font", 8));
  bake::BakeConfig cfg{src.path(), src / "font.ttf", {}};
  bake::write_bake_output(bake::run_bake_modules(cfg), out1.path());
  // Baking again, rather than writing one result twice, lets differences made by the modules show
  // up too.
  bake::write_bake_output(bake::run_bake_modules(cfg), out2.path());
  EXPECT_EQ(test::read_file(out1 / "zelvo.pak"), test::read_file(out2 / "zelvo.pak"));
  EXPECT_EQ(test::read_file(out1 / "assets/fonts/JetBrainsMono-Regular.ttf"), test::read_file(src / "font.ttf"));

  AssetStore store;
  ASSERT_TRUE(store.try_load_pak(out1 / "zelvo.pak"));
  EXPECT_EQ(store.read_required("font.body").data, test::read_file(src / "font.ttf"));
  EXPECT_EQ(decode_obfuscated_shader("shader.a.vert", store.read_required("shader.a.vert").data), "a\n");
  EXPECT_FALSE(std::filesystem::exists(out1 / "zelvo.pak.tmp"));
}

TEST(BakeDriver, RefusesLoosePathsOutsideTheOutputFolderAndDuplicates) {
  test::TempDir out;
  // Absolute, climbing, climbing after a valid start, and empty: assets/../../x ends one level
  // above the output folder.
  for (const char* bad : {"/etc/x", "../x", "assets/../../x", ""}) {
    bake::BakeOutput o;
    o.loose.push_back({bad, {1}});
    EXPECT_THROW(bake::write_bake_output(o, out.path()), std::runtime_error) << bad;
  }
  bake::BakeOutput dup;
  dup.loose.push_back({"assets/a.png", {1}});
  // Differs as text but names the same file as assets/a.png, so comparing raw strings would miss
  // it.
  dup.loose.push_back({"assets/./a.png", {2}});
  EXPECT_THROW(bake::write_bake_output(dup, out.path()), std::runtime_error);
  EXPECT_FALSE(std::filesystem::exists(out / "zelvo.pak")) << "nothing is written when the output is refused";
}

TEST(BakeDriver, MissingFontFailsWithItsPath) {
  test::TempDir src;
  try {
    bake::run_bake_modules({src.path(), src / "no.ttf", {}});
    // Reached only when nothing was thrown, which must fail the test.
    ADD_FAILURE();
  } catch (const std::runtime_error& e) {
    EXPECT_EQ(std::string(e.what()), "input file missing or not a file: " + (src / "no.ttf").string());
  }
}

}  // namespace
}  // namespace zelvo
