/*
 * Bakes two glyph atlases into textures and draws texts from them as blended quads. Construction
 * builds the atlases and the program in a helper, then moves them into the renderer and sets up
 * the vertex array once. Each draw lays out its texts into reused vectors, streams the vertices
 * into one buffer, and issues one call per batch. It ends with depth testing and depth writes on
 * and blending off, whatever they were before.
 */
#include "render/text_renderer.h"

#include <utility>

#include "render/gl_bindings.h"
#include "render/shader_program.h"

namespace zelvo {

namespace {

constexpr const char* kFontAsset = "font.body";
constexpr const char* kFontLoose = "assets/fonts/JetBrainsMono-Regular.ttf";

int max_texture_size() {
  GLint v = 0;
  glGetIntegerv(GL_MAX_TEXTURE_SIZE, &v);
  return v;
}

TextAtlas bake(const AssetStore& store, const TextAtlasSpec& spec) {
  // The font bytes live only as long as one bake.
  const AssetBlob font = store.read(kFontAsset, kFontLoose);
  return TextAtlas(font.data, spec.pixel_size, spec.width, spec.height, spec.oversampling);
}

}  // namespace

TextAtlas::TextAtlas(const std::vector<unsigned char>& ttf, float pixel_size, int width, int height,
                     int oversampling)
    : texture(GL_TEXTURE_2D) {
  // The texture member already exists at this point; if packing throws, it is destroyed with the
  // other finished members.
  PackedAtlas packed = pack_text_atlas(ttf, pixel_size, width, height, oversampling);
  glyphs = packed.glyphs;
  glTextureStorage2D(texture.id, 1, GL_R8, width, height);
  GLint alignment = 4;
  glGetIntegerv(GL_UNPACK_ALIGNMENT, &alignment);
  if (alignment <= 0) alignment = 4;
  // Rows are single bytes with no padding, so under an alignment of 4 a width not divisible by 4
  // would upload skewed. The previous value is put back after the upload because it is
  // context-wide state.
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glTextureSubImage2D(texture.id, 0, 0, 0, width, height, GL_RED, GL_UNSIGNED_BYTE, packed.bitmap.data());
  glPixelStorei(GL_UNPACK_ALIGNMENT, alignment);
  // Linear filtering without mipmaps matches the single level allocated above.
  glTextureParameteri(texture.id, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTextureParameteri(texture.id, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glTextureParameteri(texture.id, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTextureParameteri(texture.id, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
}

// Built in start-up order: large atlas, small atlas, then the program.
struct TextRenderer::Parts {
  // Members are initialised in declaration order, so these three fields fix the build order.
  // TextRenderer declares small before large, so it could not bake large first in its own
  // initialiser list.
  TextAtlas large;
  TextAtlas small;
  GlProgram program;

  Parts(const AssetStore& store, const TextAtlasSpecs& specs)
      : large(bake(store, specs.large)),
        small(bake(store, specs.small)),
        program(build_shader_program(store, "text")) {}
};

TextRenderer::TextRenderer(const AssetStore& store, float ui_scale)
    : TextRenderer(Parts(store, text_atlas_specs(ui_scale, max_texture_size()))) {}

// The program is declared ahead of the locations, so it has been moved in before the lookups use
// its id. A missing uniform throws from here.
TextRenderer::TextRenderer(Parts&& parts)
    : program(std::move(parts.program)),
      loc_viewport(required_uniform(program.id, "text", "uViewport")),
      loc_color(required_uniform(program.id, "text", "uColor")),
      loc_atlas(required_uniform(program.id, "text", "uAtlas")),
      small(std::move(parts.small)),
      large(std::move(parts.large)) {
  bind_vao_buffer(vao.id, 0, vbo.id, sizeof(TextVertex), 0,
                  {{0, 2, offsetof(TextVertex, pos)}, {1, 2, offsetof(TextVertex, uv)}});
  // glUniform1i writes to the current program, so the program must be bound first. The sampler
  // unit is kept in the program, which is why draw does not set it again.
  glUseProgram(program.id);
  glUniform1i(loc_atlas, static_cast<GLint>(binding::kUnitTextAtlas));
}

float TextRenderer::measure_text(std::string_view text, TextSize size) const {
  // The namespace is spelt out because this member hides the free function of the same name.
  return zelvo::measure_text(text, size == TextSize::Large ? large.glyphs : small.glyphs);
}

float TextRenderer::line_height(TextSize size) const {
  return size == TextSize::Large ? large.glyphs.pixel_size : small.glyphs.pixel_size;
}

void TextRenderer::draw(int width, int height, std::span<const TextDraw> texts) {
  if (width < 1 || height < 1 || texts.empty()) return;
  layout_texts(texts, small.glyphs, large.glyphs, vertices, batches);
  // Texts without a single glyph leave here, before any GL state is changed.
  if (vertices.empty()) return;

  const std::size_t bytes = vertices.size() * sizeof(TextVertex);
  // Every batch's first and count fit once the whole stream does.
  gl_to_sizei(vertices.size(), "text_vertex_count");
  // The storage only grows: after 600 vertices (9600 bytes), a draw of 300 reuses it. Capacity
  // starts at 0, so the first draw allocates.
  if (static_cast<std::int64_t>(bytes) > capacity) {
    glNamedBufferData(vbo.id, static_cast<GLsizeiptr>(bytes), vertices.data(), GL_STREAM_DRAW);
    capacity = static_cast<std::int64_t>(bytes);
  } else {
    // The old contents are not needed, and saying so lets the driver avoid waiting for earlier
    // draws that still read them.
    glInvalidateBufferData(vbo.id);
    glNamedBufferSubData(vbo.id, 0, static_cast<GLsizeiptr>(bytes), vertices.data());
  }

  glDisable(GL_DEPTH_TEST);
  glDepthMask(GL_FALSE);
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  glUseProgram(program.id);
  glUniform2f(loc_viewport, static_cast<float>(width), static_cast<float>(height));
  glBindVertexArray(vao.id);
  glBindTextureUnit(binding::kUnitTextAtlas, small.texture.id);
  // Must agree with the atlas bound just above, or the first batch could sample the wrong texture.
  TextSize bound = TextSize::Small;
  for (const TextBatch& b : batches) {
    // Any value other than Large counts as Small, as it does in layout; the texture coordinates
    // fit only the atlas chosen there.
    const TextSize want = b.size == TextSize::Large ? TextSize::Large : TextSize::Small;
    if (want != bound) {
      glBindTextureUnit(binding::kUnitTextAtlas,
                        want == TextSize::Large ? large.texture.id : small.texture.id);
      bound = want;
    }
    glUniform4fv(loc_color, 1, &b.color[0]);
    glDrawArrays(GL_TRIANGLES, gl_to_sizei(b.first, "text_first_vertex"),
                 gl_to_sizei(b.count, "text_batch_vertex_count"));
  }
  glDisable(GL_BLEND);
  glDepthMask(GL_TRUE);
  glEnable(GL_DEPTH_TEST);
}

}  // namespace zelvo
