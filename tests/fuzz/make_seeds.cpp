// Writes the seed inputs of the fuzz targets: small valid paks and shader
// containers made with the project's own writer and encoder, and fonts: a
// tiny one made from scratch (and one whose outline leaves a glyph's box),
// the game's body font and damaged copies of it.
//
//   zelvo_fuzz_seeds pak|shader_container|font <folder>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "render/shader_container.h"
#include "tests/support/tiny_font.h"
#include "tools/pak_writer.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

void write(const std::filesystem::path& path, const Bytes& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

Bytes bytes_of(const std::string& s) { return Bytes(s.begin(), s.end()); }

Bytes shader_input(const std::string& id, const std::string& text) {
  Bytes out{static_cast<std::uint8_t>(id.size())};
  out.insert(out.end(), id.begin(), id.end());
  const Bytes c = zelvo::encode_obfuscated_shader(id, text);
  out.insert(out.end(), c.begin(), c.end());
  return out;
}

void write_font_seeds(const std::filesystem::path& dir) {
  using namespace zelvo::test;
  write(dir / "seed-tiny", build_tiny_font());
  TinyFontSpec long_loca = tiny_font_spec();
  long_loca.long_loca = true;
  write(dir / "seed-tiny-long-loca", build_tiny_font(long_loca));
  // An outline leaving its box, which the rasterizer walks the bitmap's
  // whole width for: mutated, it leads towards the check's drawing bound.
  TinyFontSpec outside = tiny_font_spec();
  TinyContour zigzag;
  for (int i = 0; i < 200; ++i) zigzag.push_back({-2 - i % 3, i % 2 == 0 ? 0 : 700});
  outside.glyphs[0].contours.push_back(zigzag);
  outside.boxes[0] = TinyBox{50, 0, 550, 700};
  write(dir / "seed-tiny-outline-outside", build_tiny_font(outside));

  std::ifstream in(ZELVO_GAME_FONT, std::ios::binary);
  const Bytes game((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (game.size() < 64) {
    std::fprintf(stderr, "zelvo_fuzz_seeds: game font %s not readable; tiny seeds only\n", ZELVO_GAME_FONT);
    return;
  }
  write(dir / "seed-game-font", game);
  // The damage of the report: one glyph location byte, and bytes anywhere.
  Bytes loca_byte = game;
  const auto loca = tiny_font_table(game, "loca");
  if (loca.second > 40) loca_byte[loca.first + 40] ^= 0x5a;
  write(dir / "seed-game-font-loca", loca_byte);
  std::mt19937 rng(29);
  for (int copy = 0; copy < 2; ++copy) {
    Bytes damaged = game;
    for (int i = 0; i < 200; ++i) damaged[rng() % damaged.size()] = static_cast<std::uint8_t>(rng());
    write(dir / ("seed-game-font-damaged-" + std::to_string(copy)), damaged);
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fputs("usage: zelvo_fuzz_seeds pak|shader_container|font <folder>\n", stderr);
    return 2;
  }
  const std::string target = argv[1];
  const std::filesystem::path dir = argv[2];
  std::filesystem::create_directories(dir);
  using zelvo::bake::write_pak;
  if (target == "pak") {
    write(dir / "seed-empty", write_pak({}));
    write(dir / "seed-one", write_pak({{"font.body", bytes_of("ttf")}}));
    write(dir / "seed-three", write_pak({{"a", {}}, {"shader.sky.vert", bytes_of("void main(){}")}, {"Z", {7}}}));
  } else if (target == "shader_container") {
    write(dir / "seed-empty", shader_input("shader.e.comp", ""));
    write(dir / "seed-nine", shader_input("shader.nine.vert", "ABCDEFGHI"));
    write(dir / "seed-include",
          shader_input("shader.sky.frag", "#version 450\n  // #include \"common/frame.glsl\" x\nvoid main(){}\n"));
    write(dir / "seed-unclosed", shader_input("shader.u.frag", "// #include \"open\n"));
  } else if (target == "font") {
    write_font_seeds(dir);
  } else {
    std::fprintf(stderr, "unknown target %s\n", target.c_str());
    return 2;
  }
  return 0;
}
