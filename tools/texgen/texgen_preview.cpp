// Bakes the game images without writing a pak: prints the timing and, with a
// folder argument, writes the contact sheets there.
//   zelvo_texgen_preview [contact-sheet-dir] [threads] [shrink]

#include <cstdio>
#include <cstdlib>
#include <exception>

#include "tools/texgen/texgen.h"

int main(int argc, char** argv) {
  zelvo::bake::GameImageOptions options;
  if (argc > 1) options.contact_sheet_dir = argv[1];
  if (argc > 2) options.threads = std::atoi(argv[2]);
  if (argc > 3) options.shrink = std::atoi(argv[3]);
  try {
    zelvo::bake::BakeOutput out;
    zelvo::bake::bake_game_images(out, options);
    std::printf("%zu pak entries, %zu loose files\n", out.entries.size(), out.loose.size());
  } catch (const std::exception& e) {
    std::fprintf(stderr, "bake failed: %s\n", e.what());
    return 1;
  }
  return 0;
}
