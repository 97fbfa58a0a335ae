// Writes the seed inputs of the fuzz targets: small valid paks and shader
// containers made with the project's own writer and encoder.
//
//   zelvo_fuzz_seeds pak|shader_container <folder>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "render/shader_container.h"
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

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fputs("usage: zelvo_fuzz_seeds pak|shader_container <folder>\n", stderr);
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
  } else {
    std::fprintf(stderr, "unknown target %s\n", target.c_str());
    return 2;
  }
  return 0;
}
