/*
 * Keeps recent back-buffer images in a ring of GL textures and turns them into PNG files when
 * asked. Copying stays on the GPU and advances next and count; saving uses those two to find the
 * oldest frame, then pulls each texture through one CPU buffer. Both need the GL context current.
 */
#include "app/frame_ring.h"

#include <ctime>
#include <string>
#include <system_error>

#include <spdlog/spdlog.h>
#include <stb_image_write.h>

#include "app/utf8_path.h"

namespace zelvo {
namespace {

// Restores the pack alignment and stb's flip however the save loop ends.
struct ReadbackState {
  GLint alignment = 4;
  ReadbackState() {
    glGetIntegerv(GL_PACK_ALIGNMENT, &alignment);
    // RGB rows must come without padding: at the default alignment of 4, a row of 5 pixels would
    // take 16 bytes instead of 15 and break the stride given to stb.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    // GL returns the bottom row first, while PNG stores the top row first.
    stbi_flip_vertically_on_write(1);
  }
  ~ReadbackState() {
    glPixelStorei(GL_PACK_ALIGNMENT, alignment);
    stbi_flip_vertically_on_write(0);
  }
  ReadbackState(const ReadbackState&) = delete;
  ReadbackState& operator=(const ReadbackState&) = delete;
};

// The GL wrappers swallow GL errors into their own report, so a failed
// read-back cannot be seen afterwards; check the texture before reading.
bool readable(const GlTexture& texture, std::int32_t width, std::int32_t height) {
  if (texture.id == 0 || glIsTexture(texture.id) == GL_FALSE) {
    return false;
  }
  GLint w = 0;
  GLint h = 0;
  glGetTextureLevelParameteriv(texture.id, 0, GL_TEXTURE_WIDTH, &w);
  glGetTextureLevelParameteriv(texture.id, 0, GL_TEXTURE_HEIGHT, &h);
  return w == width && h == height;
}

}  // namespace

// Two calls within one second give the same prefix, so a second save to the same directory
// replaces files of the first.
std::string capture_prefix() {
  return "capture_" + std::to_string(static_cast<long long>(std::time(nullptr)));
}

void FrameRing::copy_back_buffer(std::int32_t pixel_width, std::int32_t pixel_height) {
  if (pixel_width <= 0 || pixel_height <= 0) {
    return;
  }
  // Texture storage is immutable, so a new size needs new textures; the initial size of 0 x 0
  // sends the first copy down this path too.
  if (pixel_width != width || pixel_height != height) {
    textures.clear();
    textures.reserve(kSlots);
    for (std::size_t i = 0; i < kSlots; ++i) {
      GlTexture texture(GL_TEXTURE_2D);
      glTextureStorage2D(texture.id, 1, GL_RGBA8, pixel_width, pixel_height);
      textures.push_back(std::move(texture));
    }
    width = pixel_width;
    height = pixel_height;
    next = 0;
    count = 0;
  }
  // Must run before the buffer swap, which leaves the back buffer's contents undefined.
  glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
  glReadBuffer(GL_BACK);
  glCopyTextureSubImage2D(textures[next].id, 0, 0, 0, 0, 0, width, height);
  next = (next + 1) % kSlots;
  if (count < kSlots) {
    ++count;
  }
}

void FrameRing::save_all_to(const std::filesystem::path& dir, const std::string& prefix) const {
  if (count == 0 || width <= 0 || height <= 0) {
    spdlog::warn("frame ring: nothing to save (empty or unsized)");
    return;
  }
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  if (ec) {
    // The writes below still run, and each reports its own failure.
    spdlog::warn("frame ring: create_directories({}) failed: {}", path_to_utf8(dir), error_to_utf8(ec));
  }
  const std::size_t row = static_cast<std::size_t>(width) * 3;
  std::vector<std::uint8_t> pixels(row * static_cast<std::size_t>(height), 0);
  // A full ring has its oldest frame where the next copy would go: after 7 copies next is 2, so
  // the slots are read 2, 3, 4, 0, 1.
  const std::size_t start = count == kSlots ? next : 0;
  ReadbackState state;
  for (std::size_t i = 0; i < count; ++i) {
    const GlTexture& texture = textures[(start + i) % kSlots];
    // UTF-8, which the image writer also takes on Windows.
    const std::string file = path_to_utf8(dir / path_from_utf8(prefix + "_" + std::to_string(i) + ".png"));
    // Without this skip, a failed read would leave the previous frame's pixels in the shared
    // buffer and save them under this name.
    if (!readable(texture, width, height)) {
      spdlog::error("frame ring: read-back failed for {}", file);
      continue;
    }
    glGetTextureImage(texture.id, 0, GL_RGB, GL_UNSIGNED_BYTE, static_cast<GLsizei>(pixels.size()),
                      pixels.data());
    if (stbi_write_png(file.c_str(), width, height, 3, pixels.data(), static_cast<int>(row)) != 0) {
      spdlog::info("frame ring: wrote {} ({}x{})", file, width, height);
    } else {
      spdlog::error("frame ring: stbi_write_png failed for {}", file);
    }
  }
}

}  // namespace zelvo
