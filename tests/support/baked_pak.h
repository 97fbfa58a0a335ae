#pragma once
// The game data the build bakes (every shader, cubemap face and rock), loaded
// once per test process and shared by every test that reads it.

#include <stdexcept>

#include "assets_io/asset_store.h"

namespace zelvo::test {

// Throws when the pak is missing: a test built without it can only fail, and
// failing at the first read says why.
inline const AssetStore& baked_store() {
  static const AssetStore store = [] {
    AssetStore s;
    if (!s.try_load_pak(ZELVO_BINARY_DIR "/zelvo.pak")) {
      throw std::runtime_error("baked pak missing: " ZELVO_BINARY_DIR "/zelvo.pak");
    }
    return s;
  }();
  return store;
}

}  // namespace zelvo::test
