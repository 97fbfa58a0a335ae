/*
 * Reads the configured font, refuses an empty one, and appends its bytes twice: copied to the
 * loose file first, then moved into the pak entry.
 */
#include "tools/bake_font.h"

#include <stdexcept>

#include "tools/bake_driver.h"

namespace zelvo::bake {

void bake_font(BakeOutput& out, const BakeConfig& config) {
  std::vector<std::uint8_t> bytes = read_input_file(config.font_file);
  if (bytes.empty()) throw std::runtime_error("font file is empty: " + config.font_file.string());
  out.loose.push_back(LooseFile{"assets/fonts/JetBrainsMono-Regular.ttf", bytes});
  out.entries.push_back(PakEntry{"font.body", std::move(bytes)});
}

}  // namespace zelvo::bake
