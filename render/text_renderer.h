#pragma once
// On-screen text: two glyph atlases of the body font (small and large) and
// one stream of glyph quads, drawn with one glDrawArrays per text.
//
// Life cycle: constructed once with the renderer (reads the font, bakes the
// large then the small atlas, builds the "text" program); per call, `draw`
// lays out a span of texts into the current framebuffer, whose viewport the
// caller has set to width x height; destroyed with the renderer. Layout and
// measuring are GL-free (render/text_layout.h).
//
// `draw` sets depth, blend and program state with raw GL calls; callers that
// use the state cache invalidate it afterwards.

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "assets_io/asset_store.h"
#include "render/gl.h"
#include "render/gl_objects.h"
#include "render/text_layout.h"
#include "render/text_types.h"

namespace zelvo {

struct TextAtlas {
  // Bakes the atlas from TrueType bytes into an R8 texture. Throws the
  // messages of pack_text_atlas, or the GL object creation failure.
  TextAtlas(const std::vector<unsigned char>& ttf, float pixel_size, int width, int height,
            int oversampling);

  PackedGlyphs glyphs;  // pixel size, size in texels, the 95 glyph records
  GlTexture texture;    // GL_TEXTURE_2D, one level, GL_R8 coverage
};

class TextRenderer {
 public:
  // The font "font.body" (loose fallback assets/fonts/JetBrainsMono-Regular.ttf)
  // at the sizes text_atlas_specs gives for `ui_scale`.
  TextRenderer(const AssetStore& store, float ui_scale);

  void draw(int width, int height, std::span<const TextDraw> texts);
  float measure_text(std::string_view text, TextSize size) const;
  // The atlas's pixel size.
  float line_height(TextSize size) const;

  GlProgram program;
  GLint loc_viewport = -1;
  GLint loc_color = -1;
  GLint loc_atlas = -1;
  TextAtlas small;
  TextAtlas large;
  GlVertexArray vao;
  GlBuffer vbo;
  std::int64_t capacity = 0;  // bytes of vbo's storage
  std::vector<TextVertex> vertices;
  std::vector<TextBatch> batches;

 private:
  struct Parts;
  explicit TextRenderer(Parts&& parts);
};

}  // namespace zelvo
