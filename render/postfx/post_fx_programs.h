#pragma once
// The post-processing chain built from its 13 programs in the asset store:
// the renderer's chain, and the one its GL tests drive on their own.

#include "assets_io/asset_store.h"
#include "render/postfx/post_fx.h"

namespace zelvo {

// Throws when a program is missing or fails to compile or link. GL context
// current.
PostFx build_post_fx(const AssetStore& assets);

}  // namespace zelvo
