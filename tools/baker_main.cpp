// The game-data baker: run by the build, it writes zelvo.pak and the loose
// files under assets/ from the sources in the repository.
//
//   zelvo_baker --source <repo> --font <ttf> --out <build dir>
//               [--images <bundle from zelvo_image_baker>]

#include <cstdio>
#include <cstring>
#include <exception>
#include <string>

#include "tools/bake_driver.h"

namespace {

int usage() {
  std::fputs("usage: zelvo_baker --source <repo> --font <ttf> --out <dir> [--images <bundle>]\n", stderr);
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  zelvo::bake::BakeConfig config;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (i + 1 >= argc) return usage();
    const char* value = argv[++i];
    if (arg == "--source") {
      config.source_dir = value;
    } else if (arg == "--font") {
      config.font_file = value;
    } else if (arg == "--out") {
      config.output_dir = value;
    } else if (arg == "--images") {
      config.image_bundle = value;
    } else {
      return usage();
    }
  }
  if (config.source_dir.empty() || config.font_file.empty() || config.output_dir.empty()) return usage();

  try {
    const zelvo::bake::BakeOutput output = zelvo::bake::run_bake_modules(config);
    zelvo::bake::write_bake_output(output, config.output_dir);
    std::printf("zelvo_baker: %zu pak entries, %zu loose files in %s\n", output.entries.size(),
                output.loose.size(), config.output_dir.string().c_str());
  } catch (const std::exception& e) {
    std::fprintf(stderr, "zelvo_baker: error: %s\n", e.what());
    return 1;
  }
  return 0;
}
