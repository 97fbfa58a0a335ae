// The image bake step of the build: generates the planet cubemaps, the sky
// layers and the rock textures and writes them as one bundle file for the
// baker. Its only input is its own code, so the build re-runs it only when
// the generators change.
//
//   zelvo_image_baker --out <bundle> [--threads <n>] [--contact-sheets <dir>]

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>

#include "tools/texgen/image_bundle.h"
#include "tools/texgen/texgen.h"

namespace {

int usage() {
  std::fputs("usage: zelvo_image_baker --out <bundle> [--threads <n>] [--contact-sheets <dir>]\n", stderr);
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  namespace fs = std::filesystem;
  zelvo::bake::GameImageOptions options;
  fs::path out_path;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (i + 1 >= argc) return usage();
    const char* value = argv[++i];
    if (arg == "--out") {
      out_path = value;
    } else if (arg == "--threads") {
      char* end = nullptr;
      const long n = std::strtol(value, &end, 10);
      if (end == value || *end != '\0' || n < 0 || n > 256) return usage();
      options.threads = static_cast<int>(n);
    } else if (arg == "--contact-sheets") {
      options.contact_sheet_dir = value;
    } else {
      return usage();
    }
  }
  if (out_path.empty()) return usage();
  try {
    zelvo::bake::BakeOutput out;
    zelvo::bake::bake_game_images(out, options);
    const std::vector<std::uint8_t> bytes = zelvo::bake::encode_image_bundle(out);
    // Written beside the target and renamed, so a failed run leaves no half file.
    fs::path tmp = out_path;
    tmp += ".tmp";
    {
      std::ofstream f(tmp, std::ios::binary | std::ios::trunc);
      f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
      if (!f) throw std::runtime_error("cannot write " + tmp.string());
    }
    std::error_code ec;
    fs::rename(tmp, out_path, ec);
    if (ec) throw std::runtime_error("cannot move " + tmp.string() + " to " + out_path.string());
    std::printf("zelvo_image_baker: %zu pak entries, %zu loose files in %s\n", out.entries.size(), out.loose.size(),
                out_path.string().c_str());
  } catch (const std::exception& e) {
    std::fprintf(stderr, "zelvo_image_baker: error: %s\n", e.what());
    return 1;
  }
  return 0;
}
