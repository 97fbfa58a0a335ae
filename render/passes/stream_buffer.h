#pragma once
// The streaming rule of the effect passes' per-frame buffers.

#include <cstddef>
#include <cstdint>

#include "render/gl_objects.h"

namespace zelvo {

// Writes `bytes` of `data` to the start of `buffer`. When they do not fit the
// current `capacity` the store is re-specified at exactly that size with
// stream-draw usage (and `capacity` follows); otherwise the old contents are
// invalidated first, so the driver need not wait for draws still reading
// them. The capacity never shrinks.
void stream_to_buffer(GlBuffer& buffer, std::int64_t& capacity, const void* data,
                      std::size_t bytes);

}  // namespace zelvo
