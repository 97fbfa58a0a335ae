/*
 * Uploads one batch of bytes to the start of a GL buffer, re-specifying the store only when the
 * batch outgrows it.
 */
#include "render/passes/stream_buffer.h"

#include <limits>
#include <stdexcept>
#include <string>

namespace zelvo {

void stream_to_buffer(GlBuffer& buffer, std::int64_t& capacity, const void* data,
                      std::size_t bytes) {
  // Checked before the cast: a larger value could turn negative and then pass as fitting the
  // capacity.
  if (bytes > static_cast<std::size_t>(std::numeric_limits<GLsizeiptr>::max())) {
    throw std::runtime_error("stream upload of " + std::to_string(bytes) + " bytes is too large");
  }
  const auto size = static_cast<GLsizeiptr>(bytes);
  if (capacity < static_cast<std::int64_t>(size)) {
    glNamedBufferData(buffer.id, size, data, GL_STREAM_DRAW);
    capacity = static_cast<std::int64_t>(size);
    return;
  }
  glInvalidateBufferData(buffer.id);
  if (size > 0) glNamedBufferSubData(buffer.id, 0, size, data);
}

}  // namespace zelvo
