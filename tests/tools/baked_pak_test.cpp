// The game data the build baked: the game's own reader opens it and every
// shader asset in it decodes.

#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "assets_io/asset_store.h"
#include "render/shader_container.h"
#include "render/shader_source.h"
#include "support/scoped_fs.h"

namespace zelvo {
namespace {

const std::filesystem::path kBuild = ZELVO_BINARY_DIR;

TEST(BakedGameData, PakOpensAndEveryShaderAssetDecodesAndExpands) {
  AssetStore store;
  ASSERT_TRUE(store.try_load_pak(kBuild / "zelvo.pak"));
  int stages = 0;
  for (const auto& [name, entry] : store.entries) {
    // rfind from position 0 can match only at the start, so it tests the prefix; the pak holds
    // other assets too, such as the font.
    if (name.rfind("shader.", 0) != 0) continue;
    const AssetBlob blob = store.read_required(name.c_str());
    std::string text;
    ASSERT_NO_THROW(text = decode_obfuscated_shader(name, blob.data)) << name;
    EXPECT_EQ(text.find('\0'), std::string::npos) << name;
    EXPECT_EQ(text.back(), '\n') << name;
    // The three stage extensions are five characters long with the dot. Other shader assets, such
    // as includes, are decoded but not expanded on their own.
    const std::string ext = name.substr(name.size() - 5);
    if (ext == ".vert" || ext == ".frag" || ext == ".comp") {
      ++stages;
      // Drops the 7 characters of "shader." and the 5 of the extension: shader.sky.vert has 15, so
      // 3 remain from position 7, "sky".
      const std::string program = name.substr(7, name.size() - 12);
      EXPECT_NO_THROW(read_shader(store, program, ext.substr(1))) << name;
    }
  }
  RecordProperty("shader_stages", stages);
}

TEST(BakedGameData, FontIsInThePakAndBesideIt) {
  const auto font = test::read_file("/usr/share/fonts/truetype/jetbrains-mono/JetBrainsMono-Regular.ttf");
  AssetStore store;
  ASSERT_TRUE(store.try_load_pak(kBuild / "zelvo.pak"));
  // The installed font must come back byte for byte, from the pak and from the loose copy.
  EXPECT_EQ(store.read_required("font.body").data, font);
  EXPECT_EQ(test::read_file(kBuild / "assets/fonts/JetBrainsMono-Regular.ttf"), font);
}

}  // namespace
}  // namespace zelvo
