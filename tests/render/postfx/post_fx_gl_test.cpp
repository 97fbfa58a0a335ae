/*
 * Runs the post-processing chain on a live GL context with small scenes made of cleared
 * rectangles, then reads textures back and checks single pixels or patch means. The resolves turn
 * the scene targets into hdr_resolve and depth_resolve, the colour effects work on the resolved
 * picture, composite_to_presented tone-maps it, and FXAA, the outline and the window blit follow.
 * The fixture gives each test a fresh 64x48 chain and reaches its inner textures through m().
 * Order matters: a step sees what the last resolve or effect left, so the tests repeat a resolve
 * whenever they change the scene.
 */
#include "render/postfx/post_fx.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

#include <glm/gtc/matrix_transform.hpp>
#include <gtest/gtest.h>

#include "render/postfx/post_fx_impl.h"
#include "support/gl_test.h"
#include "support/log_capture.h"
#include "tests/render/postfx/post_fx_harness.h"

namespace zelvo {
namespace {

using test::ClearRect;
using test::Image;

// The pixel positions written out in the tests below assume this size. Bloom level 0 is half of
// it, 32x24, so the scene pixels around (32, 24) land on bloom texel (16, 12), which the bloom
// tests read as the centre.
constexpr int kW = 64;
constexpr int kH = 48;

class PostFxGl : public test::GlTest {
 protected:
  // A fatal assertion inside the base SetUp only returns from that function, so the result is
  // tested here before any GL object is made. Each test sets up its own fixture, so a test that
  // resizes the chain does not disturb the next one.
  void SetUp() override {
    test::GlTest::SetUp();
    if (HasFatalFailure()) return;
    fx = test::make_post_fx();
    fx->resize(kW, kH);
    ASSERT_TRUE(fx->ready());
  }
  // Puts culling and winding back to GL's defaults, because the whole-chain test turns both round
  // and does not restore them. The chain is destroyed before the base class tears down, so its GL
  // objects are released ahead of anything the base gives up.
  void TearDown() override {
    glDisable(GL_CULL_FACE);
    glFrontFace(GL_CCW);
    fx.reset();
    test::GlTest::TearDown();
  }
  // Opens the chain's inner textures and framebuffers to the tests. Ids read through it go stale:
  // a resize replaces the targets, and FXAA changes which texture `presented` names, so read them
  // again after either.
  PostFx::Impl& m() { return fx->impl(); }

  // The frame's order from the resolve on, without refraction or shimmer.
  void colour_chain(int bloom_levels, int tonemap = 3, PostFx::Grade grade = {}) {
    // Bloom and composite read the resolved picture and not the multisampled target, so this has
    // to come first. It also undoes what an earlier call did to hdr_resolve, which lets a test run
    // the chain several times on one scene.
    fx->resolve_hdr();
    if (bloom_levels > 0) {
      fx->run_bloom(1.05f, 0.5f, bloom_levels);
    } else {
      // Without a bloom run the target would still hold the glow of an earlier one. The strength
      // passed below is 0 in this case too.
      fx->clear_bloom_target();
    }
    fx->composite_to_presented(bloom_levels > 0 ? 0.4f : 0.0f, grade, tonemap);
  }

  std::unique_ptr<PostFx> fx;
};

// Mean of one channel over a w x h patch: averages out the composite's
// one-step dither.
float patch_mean(const Image& img, int x0, int y0, int w, int h, int c) {
  float sum = 0.0f;
  for (int y = y0; y < y0 + h; ++y) {
    for (int x = x0; x < x0 + w; ++x) sum += img.at(x, y, c);
  }
  return sum / static_cast<float>(w * h);
}

// A depth-stencil texture can be sampled for its depth or its stencil, but not for both at once,
// and the choice is stored in the texture. A step that reads the stencil marks must therefore
// switch back to depth, or later steps would sample stencil values as depth.
GLint depth_stencil_mode(GLuint texture) {
  GLint mode = 0;
  glGetTextureParameteriv(texture, GL_DEPTH_STENCIL_TEXTURE_MODE, &mode);
  return mode;
}

// ---- targets ------------------------------------------------------------------

TEST_F(PostFxGl, ResizeBuildsEveryTargetAtTheRenderSize) {
  // Expected sizes come from halving with a floor of one. For 3x1000, bloom level 0 is 3/2 = 1 by
  // 500, and blur level 2, an eighth of the picture, is 3/8 = 0 raised to 1 by 125. The mip counts
  // match floor(log2(shorter side)) + 1 capped at 5: a shorter side of 3 gives 2, and 720 would
  // give 10 but stops at 5.
  struct Case {
    int w, h;
    glm::ivec2 bloom0, blur2;
    int mips;
  };
  const Case cases[] = {
      {1280, 720, {640, 360}, {160, 90}, 5},
      {1, 1, {1, 1}, {1, 1}, 1},
      {3, 1000, {1, 500}, {1, 125}, 2},
  };
  for (const Case& c : cases) {
    fx->resize(c.w, c.h);
    ASSERT_TRUE(fx->ready()) << c.w << "x" << c.h;
    const Image presented = test::read_texture(m().presented->id, 4);
    EXPECT_EQ(glm::ivec2(presented.w, presented.h), glm::ivec2(c.w, c.h));
    GLint w = 0, h = 0, levels = 0;
    glGetTextureLevelParameteriv(m().bloom_textures[0].id, 0, GL_TEXTURE_WIDTH, &w);
    glGetTextureLevelParameteriv(m().bloom_textures[0].id, 0, GL_TEXTURE_HEIGHT, &h);
    EXPECT_EQ(glm::ivec2(w, h), c.bloom0);
    glGetTextureLevelParameteriv(m().blur_textures[2].id, 0, GL_TEXTURE_WIDTH, &w);
    glGetTextureLevelParameteriv(m().blur_textures[2].id, 0, GL_TEXTURE_HEIGHT, &h);
    EXPECT_EQ(glm::ivec2(w, h), c.blur2);
    glGetTextureParameteriv(m().gtao_depth_mips->id, GL_TEXTURE_IMMUTABLE_LEVELS, &levels);
    EXPECT_EQ(levels, c.mips);
    EXPECT_EQ(m().depth_mip_count, c.mips);
    GLint samples = 0;
    glGetTextureLevelParameteriv(m().hdr_ms_color->id, 0, GL_TEXTURE_SAMPLES, &samples);
    EXPECT_EQ(samples, m().msaa_samples);
    EXPECT_GE(samples, 1);
  }
}

// Covers both ways through resize: the calls that must change nothing, then one that must rebuild.
// The ids are saved first because they can only be compared with, or tested for deletion, after
// the call.
TEST_F(PostFxGl, ResizeFreesTheOldTargetsAndIgnoresSizesBelowOne) {
  const GLuint old_presented = m().presented->id;
  const GLuint old_fbo = m().hdr_ms_fbo->id;
  const GLuint old_bloom = m().bloom_textures[4].id;
  const GLuint old_ao = m().ao_final->id;
  const GLuint dummy = m().ao_dummy_image->id;

  // Zero width, negative height, and finally the size the chain already has. Each must return
  // early, keeping the targets and their ids.
  for (const glm::ivec2 size : {glm::ivec2(0, 720), glm::ivec2(1280, -1), glm::ivec2(kW, kH)}) {
    // Captures from the lowest level up, so that even a trace line from a needless rebuild would
    // fail the check for an empty log.
    test::LogCapture log(spdlog::level::trace);
    fx->resize(size.x, size.y);
    EXPECT_TRUE(fx->ready());
    EXPECT_EQ(m().presented->id, old_presented) << size.x << "x" << size.y;
    EXPECT_EQ(m().render_width, kW);
    EXPECT_TRUE(log.lines().empty()) << "nothing rebuilt, nothing logged";
  }

  test::LogCapture log(spdlog::level::info);
  fx->resize(32, 16);
  EXPECT_TRUE(fx->ready());
  EXPECT_EQ(m().render_width, 32);
  // glIsTexture is false for a deleted name, but true again if a new texture is given the same
  // number. The check therefore holds only while the rebuilt targets carry names other than the
  // old ones.
  for (const GLuint old : {old_presented, old_bloom, old_ao}) EXPECT_FALSE(glIsTexture(old)) << old;
  EXPECT_FALSE(glIsFramebuffer(old_fbo));
  EXPECT_EQ(m().ao_dummy_image->id, dummy) << "the dummy image lives as long as the chain";
  const std::string line = "info|post_fx: HDR FBO 32x16 sample count = " +
                           std::to_string(m().msaa_samples) + " (requested " +
                           std::to_string(m().msaa_samples) + ")";
  EXPECT_TRUE(log.contains(line)) << line;
}

// Uses its own chain because SetUp has already sized the fixture's. An ignored size must not count
// as the first resize: 0x0 leaves the chain not ready, and 8x8 then makes it ready.
TEST_F(PostFxGl, NotReadyBeforeTheFirstResize) {
  std::unique_ptr<PostFx> fresh = test::make_post_fx();
  EXPECT_FALSE(fresh->ready());
  fresh->resize(0, 0);
  EXPECT_FALSE(fresh->ready());
  fresh->resize(8, 8);
  EXPECT_TRUE(fresh->ready());
}

// A width of 1 << 20 = 1048576 is more than a driver accepts for a texture. GL reports that as an
// error flag and not as an exception, so the failure first surfaces at the framebuffer
// completeness check, which throws. The refused storage leaves GL errors behind, and they are
// collected after each attempt.
TEST_F(PostFxGl, SizeBeyondTheDriverFailsAndLeavesNothingHalfBuilt) {
  try {
    fx->resize(1 << 20, 8);
    FAIL() << "resize to an impossible size returned";
  } catch (const std::runtime_error& e) {
    // rfind with position 0 can match only at the start of the text, so this is a prefix test. The
    // status code after "0x" is left open, since which incomplete status comes back is up to the
    // driver.
    EXPECT_EQ(std::string(e.what()).rfind("post_fx: framebuffer 'hdr_ms_fbo' incomplete (status 0x", 0),
              0u)
        << e.what();
  }
  (void)test::take_gl_errors();  // the driver rightly refused the storage
  // After a failure the chain must hold no part of the new size and must not claim the old one
  // either. A later resize to a valid size has to bring it back without a new object.
  EXPECT_FALSE(fx->ready());
  EXPECT_FALSE(m().hdr_resolve.has_value());
  // The same size again still fails instead of reporting a stale chain.
  EXPECT_THROW(fx->resize(1 << 20, 8), std::runtime_error);
  (void)test::take_gl_errors();
  fx->resize(kW, kH);
  EXPECT_TRUE(fx->ready());
}

// ---- colour chain -------------------------------------------------------------

TEST_F(PostFxGl, ToneMappingKeepsOrderBlackAndHighlights) {
  // The inputs must stay in rising order, since each output is compared with the one before it.
  // The comparison is strict, so 4.0 must still come out below the value for 1000; a step above it
  // where an operator has already clipped would give two equal outputs.
  const float inputs[] = {0.0f, 0.05f, 0.18f, 1.0f, 4.0f, 1000.0f};
  for (int tonemap = 0; tonemap < 4; ++tonemap) {
    // Starts below zero so that a black output of 0 passes the strict comparison.
    float previous = -1.0f;
    for (const float v : inputs) {
      test::set_scene(*fx, {{0, 0, kW, kH, {v, v, v, 1}}});
      colour_chain(0, tonemap);
      const Image out = test::read_texture(m().presented->id, 4);
      const float g = out.at(kW / 2, kH / 2, 1);
      if (v == 0.0f) {
        EXPECT_LE(g, 1.0f) << "black stays black, tonemap " << tonemap;
      }
      if (v == 1000.0f) {
        EXPECT_GE(g, 245.0f) << "tonemap " << tonemap;
      }
      EXPECT_GT(g, previous) << "tonemap " << tonemap << " input " << v;
      // The dither can move a channel by one 8-bit step, so equal channels may differ by 1; the
      // extra 0.01 only absorbs float rounding.
      EXPECT_NEAR(out.at(kW / 2, kH / 2, 0), g, 1.01f) << "grey stays grey";
      EXPECT_EQ(out.at(kW / 2, kH / 2, 3), 255.0f);
      previous = g;
    }
  }
}

TEST_F(PostFxGl, ToneMapOperatorsShapeThePictureEachTheirOwnWay) {
  // Top row: a grey ladder in 8 x 8 patches; below it a bright saturated
  // red (a fireball's core) over the whole width.
  const float ladder[] = {0.01f, 0.18f, 4.0f, 5.6f, 8.0f, 11.2f};
  std::vector<ClearRect> rects;
  for (int i = 0; i < 6; ++i) {
    const float v = ladder[i];
    rects.push_back({8 * i, 0, 8, 8, {v, v, v, 1}});
  }
  rects.push_back({0, 16, kW, 8, {16.0f, 1.0f, 0.5f, 1}});
  // One row per operator: the ranges its output must fall in, chosen so that the rows tell the
  // operators apart. For example, mid grey separates aces (86 to 97) from reinhard (104 to 114),
  // and the red's green channel separates hable (176 to 196) from agx (194 to 214) almost
  // entirely.
  struct Case {
    int tonemap;
    const char* name;
    float shadow_lo, shadow_hi;  // 8-bit output of a grey of 0.01
    float mid_lo, mid_hi;        // of mid grey 0.18
    float white_from;            // first grey of 4, 5.6, 8, 11.2 that is white; 0: none
    float green_lo, green_hi;    // the red's green channel: how far it bleaches
  };
  const Case cases[] = {
      // Luminance-only with a white point of 8: lifted shadows, a bright
      // mid grey, and the hue of bright colours kept (red clips, green low).
      {0, "reinhard", 18, 32, 104, 114, 8.0f, 115, 135},
      // Per channel, white at 5.6: clips first; bright colours bleach.
      {1, "hable", 15, 28, 95, 106, 5.6f, 176, 196},
      // A toe that crushes deep shadows, the darkest mid grey, a long
      // shoulder that never clips here and bleaches bright colours most.
      {2, "aces", 0, 8, 86, 97, 0.0f, 222, 240},
      // A toe as well, a long shoulder, bright colours bleach part way.
      {3, "agx", 0, 9, 98, 108, 0.0f, 194, 214},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::set_scene(*fx, rects);
    colour_chain(0, c.tonemap);
    const Image out = test::read_texture(m().presented->id, 4);
    // Mean green of ladder patch i. Each patch has 64 pixels, enough to even out the dither, which
    // a single pixel would show in full.
    const auto grey = [&](int i) { return patch_mean(out, 8 * i, 0, 8, 8, 1); };
    EXPECT_GE(grey(0), c.shadow_lo);
    EXPECT_LE(grey(0), c.shadow_hi);
    EXPECT_GE(grey(1), c.mid_lo);
    EXPECT_LE(grey(1), c.mid_hi);
    float white_from = 0.0f;
    // Walks from the brightest grey down, so the last assignment is the darkest one that is white.
    // For hable, 11.2, 8 and 5.6 pass in turn and 4 does not, leaving 5.6. If none passes, the
    // value stays 0, which is how the table says "never white". Comparing floats exactly is fine,
    // as both sides are the same literals.
    for (int i = 5; i >= 2; --i) {
      if (grey(i) >= 254.0f) white_from = ladder[i];
    }
    EXPECT_EQ(white_from, c.white_from) << "4: " << grey(2) << ", 5.6: " << grey(3)
                                        << ", 8: " << grey(4) << ", 11.2: " << grey(5);
    if (c.white_from == 0.0f) {
      EXPECT_GE(grey(5), 245.0f) << "the shoulder still ends near white";
    }
    EXPECT_GE(patch_mean(out, 0, 16, kW, 8, 0), 254.0f) << "the red itself clips";
    // The scene's red has a green part of only 1.0 against 16.0. The more an operator pushes
    // bright colours towards white, the higher this channel comes out, which makes it the measure
    // of bleaching.
    const float green = patch_mean(out, 0, 16, kW, 8, 1);
    EXPECT_GE(green, c.green_lo);
    EXPECT_LE(green, c.green_hi);
  }
}

TEST_F(PostFxGl, ContrastPivotsOnMidGrey) {
  // Under the default operator: a dark grey, the grey that comes out as
  // mid grey (0.18 in display-linear light, 118 of 255), and a bright grey.
  test::set_scene(*fx, {{0, 0, 16, kH, {0.05f, 0.05f, 0.05f, 1}},
                        {24, 0, 16, kH, {0.2406f, 0.2406f, 0.2406f, 1}},
                        {48, 0, 16, kH, {1.0f, 1.0f, 1.0f, 1}}});
  // Runs the colour chain again on the same scene with a new contrast and returns the dark, middle
  // and bright patch. Contrast is the third member of the grade; exposure and saturation stay at
  // 1.
  const auto patches = [&](float contrast) {
    colour_chain(0, 3, {1.0f, 1.0f, contrast});
    const Image out = test::read_texture(m().presented->id, 4);
    return std::array<float, 3>{patch_mean(out, 0, 0, 16, kH, 1), patch_mean(out, 24, 0, 16, kH, 1),
                                patch_mean(out, 48, 0, 16, kH, 1)};
  };
  const std::array<float, 3> neutral = patches(1.0f);
  // Fatal on purpose: if the middle patch is not at the pivot, its staying put under contrast,
  // checked at the end of the loop, would mean nothing.
  ASSERT_NEAR(neutral[1], 118.0f, 3.0f) << "the middle patch must show mid grey";
  struct Case {
    float contrast;
    float dark_shift;    // at least this far from neutral, signed
    float bright_shift;
  };
  // The signs follow the direction of the change. At 0.5 the dark patch must rise by at least 20
  // steps and the bright one fall by at least 30; above 1 both turn round, which is why the
  // comparisons below swap.
  for (const Case c : {Case{0.5f, 20.0f, -30.0f}, Case{1.5f, -15.0f, 40.0f},
                       Case{2.0f, -25.0f, 60.0f}}) {
    SCOPED_TRACE(c.contrast);
    const std::array<float, 3> out = patches(c.contrast);
    const float dark = out[0] - neutral[0];
    const float bright = out[2] - neutral[2];
    if (c.contrast < 1.0f) {
      EXPECT_GE(dark, c.dark_shift) << "shadows lift";
      EXPECT_LE(bright, c.bright_shift) << "highlights come down";
    } else {
      EXPECT_LE(dark, c.dark_shift) << "shadows deepen";
      EXPECT_GE(bright, c.bright_shift) << "highlights rise";
    }
    EXPECT_NEAR(out[1], neutral[1], 2.0f) << "mid grey stays";
  }
}

// The grade is given as exposure, saturation, contrast. One value at a time is moved away from 1
// and the result compared with the neutral picture, so a mix-up between members would show.
TEST_F(PostFxGl, GradeExposureSaturationAndBadValues) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const glm::vec4 red{1.5f, 0.2f, 0.1f, 1.0f};
  test::set_scene(*fx, {{0, 0, kW, kH, red}});
  colour_chain(0, 3);
  const Image neutral = test::read_texture(m().presented->id, 4);
  const float r0 = neutral.at(8, 8, 0);
  const float g0 = neutral.at(8, 8, 1);

  colour_chain(0, 3, {0.0f, 1.0f, 1.0f});
  EXPECT_LE(test::read_texture(m().presented->id, 4).at(8, 8, 0), 1.0f) << "exposure 0 is black";

  colour_chain(0, 3, {1.0f, 0.0f, 1.0f});
  Image grey = test::read_texture(m().presented->id, 4);
  EXPECT_NEAR(grey.at(8, 8, 0), grey.at(8, 8, 2), 1.01f) << "saturation 0 is grey";

  colour_chain(0, 3, {2.0f, 1.0f, 1.0f});
  // Green is the channel to watch: it starts at 0.2 against 1.5 for red, so it has room to rise
  // when the exposure doubles.
  EXPECT_GT(test::read_texture(m().presented->id, 4).at(8, 8, 1), g0 + 5.0f);

  // Values that cannot be used fall back to the neutral grade, never black.
  colour_chain(0, 3, {nan, nan, nan});
  const Image safe = test::read_texture(m().presented->id, 4);
  // Equal to the neutral picture within one dither step, not merely brighter than black. All three
  // members are NaN at once, so each must fall back by itself.
  EXPECT_NEAR(safe.at(8, 8, 0), r0, 1.01f);
  EXPECT_NEAR(safe.at(8, 8, 1), g0, 1.01f);
}

// With pixels 30 to 33 across and 22 to 25 up, the block covers level-0 texels 15 to 16 and 11 to
// 12, so (16, 12) lies inside it and every offset to the right measures how far the glow has
// spread.
TEST_F(PostFxGl, BloomOfASmallBrightBlockSpreadsAndStaysFinite) {
  // A 4x4 block of 50 in the middle; bloom level 0 is half size.
  const std::vector<ClearRect> block = {{30, 22, 4, 4, {50, 40, 30, 1}}};
  struct Case {
    int mips;
    // Bloom at 8 level-0 texels from the centre, relative to the centre:
    // every level down carries the glow further.
    float min_reach, max_reach;
  };
  float reach_low = 0.0f;
  // The cases must stay in order of rising level count, because each one compares its far texel
  // with that of the case before, kept in reach_low.
  for (const Case c : {Case{1, 0.0f, 0.0f}, Case{3, 0.002f, 0.008f}, Case{5, 0.008f, 0.03f}}) {
    test::set_scene(*fx, block);
    fx->resolve_hdr();
    fx->run_bloom(1.05f, 0.5f, c.mips);
    const Image bloom = test::read_texture(m().bloom_textures[0].id, 3);
    ASSERT_TRUE(bloom.all_finite());
    const float centre = bloom.at(16, 12, 0);
    const float near = bloom.at(16 + 4, 12, 0);
    const float far = bloom.at(16 + 10, 12, 0);
    EXPECT_GT(centre, 1.0f) << c.mips;
    EXPECT_LT(near, centre) << c.mips;
    EXPECT_LE(far, near) << c.mips;
    const float reach = bloom.at(16 + 8, 12, 0) / centre;
    EXPECT_GE(reach, c.min_reach) << c.mips;
    EXPECT_LE(reach, c.max_reach) << c.mips;
    if (c.mips == 1) {
      // One level means the bright pass without any blur down and up, so ten texels from the
      // centre the result must be exactly zero.
      EXPECT_EQ(far, 0.0f) << "the bright pass alone does not spread";
      reach_low = far;
    } else {
      EXPECT_GT(far, reach_low) << "more levels reach further, mips " << c.mips;
      reach_low = far;
    }
    for (float v : bloom.px) EXPECT_GE(v, 0.0f);
  }
  // The stencil marks that dim the glow are read from this texture, so a bloom run must leave it
  // in depth mode again.
  EXPECT_EQ(depth_stencil_mode(m().depth_resolve->id), GL_DEPTH_COMPONENT);
}

TEST_F(PostFxGl, BloomBrightPassFollowsThresholdAndKnee) {
  // A 16 x 16 grey block: the level-0 texel in its middle sees nothing else,
  // and with one level (the bright pass alone) it keeps what passed.
  struct Case {
    float value, threshold, knee;
    float lo, hi;  // bloom in the block's middle, as a fraction of its value
    const char* why;
  };
  // With a hard threshold the part that passes is (value - threshold) / value: 1.0 over 0.5 gives
  // 0.5, and 50 over 40 gives 10 / 50 = 0.2. For 50 over 1.05 it is 48.95 / 50, about 0.98, and
  // the knee hardly matters that far up. Only the second row depends on the knee, since its value
  // is below the threshold.
  const Case cases[] = {
      {1.0f, 1.05f, 0.0f, 0.0f, 0.0f, "below a hard threshold: no glow"},
      {1.0f, 1.05f, 0.5f, 0.02f, 0.3f, "the soft knee lets a little in below the threshold"},
      {1.0f, 0.5f, 0.0f, 0.4f, 0.6f, "twice the threshold: half of it glows"},
      {50.0f, 1.05f, 0.5f, 0.95f, 1.0f, "far above the threshold: nearly all of it"},
      {50.0f, 40.0f, 0.5f, 0.15f, 0.3f, "a high threshold keeps the excess only"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    test::set_scene(*fx, {{24, 16, 16, 16, {c.value, c.value, c.value, 1}}});
    fx->resolve_hdr();
    fx->run_bloom(c.threshold, c.knee, 1);
    const Image bloom = test::read_texture(m().bloom_textures[0].id, 3);
    // Dividing by the input makes rows with very different brightness comparable.
    const float glow = bloom.at(16, 12, 1) / c.value;
    EXPECT_GE(glow, c.lo);
    EXPECT_LE(glow, c.hi);
  }
}

TEST_F(PostFxGl, BloomIgnoresBrokenPixelsAndDimsMarkedBodies) {
  // A NaN and an infinity in the resolved picture must not spread.
  test::set_scene(*fx, {{30, 22, 4, 4, {50, 40, 30, 1}}});
  fx->resolve_hdr();
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  const std::array<float, 4> bad_nan{nan, nan, nan, 1.0f};
  const std::array<float, 4> bad_inf{inf, 0.0f, 0.0f, 1.0f};
  // The bad values go in after the resolve, which would otherwise overwrite them, and before the
  // bloom, which reads them. Each 2x2 patch at even coordinates fills exactly one level-0 texel,
  // here (5, 5) and (25, 5), so there is no good neighbour inside that texel to hide behind.
  glClearTexSubImage(m().hdr_resolve->id, 0, 10, 10, 0, 2, 2, 1, GL_RGBA, GL_FLOAT, bad_nan.data());
  glClearTexSubImage(m().hdr_resolve->id, 0, 50, 10, 0, 2, 2, 1, GL_RGBA, GL_FLOAT, bad_inf.data());
  // All five levels run, because a single NaN that gets through the bright pass would be carried
  // further by each blur and upsampling step.
  fx->run_bloom(1.05f, 0.5f, 5);
  const Image bloom = test::read_texture(m().bloom_textures[0].id, 3);
  EXPECT_TRUE(bloom.all_finite());
  const float unmarked = bloom.at(16, 12, 0);
  fx->composite_to_presented(0.4f, {}, 3);
  const Image out = test::read_texture(m().presented->id, 4);
  EXPECT_TRUE(out.all_finite());

  // The same block under an enemy's stencil mark glows less.
  test::set_scene(*fx, {{30, 22, 4, 4, {50, 40, 30, 1}, -1.0f, 2}});
  fx->resolve_hdr();
  fx->run_bloom(1.05f, 0.5f, 5);
  const float marked = test::read_texture(m().bloom_textures[0].id, 3).at(16, 12, 0);
  // Both bounds matter: the mark must take away at least 40 % of the glow, yet some must remain,
  // so a marked body is dimmed and not cut out.
  EXPECT_LT(marked, unmarked * 0.6f);
  EXPECT_GT(marked, 0.0f);
}

TEST_F(PostFxGl, FxaaSmoothsAStaircaseAndLeavesFlatAreas) {
  // A shallow white-on-black staircase: each step 8 pixels long.
  std::vector<ClearRect> rects;
  // Eight columns 8 pixels wide with heights from 10 to 17, which gives seven steps of one pixel
  // each, the shallow kind of edge that shows most.
  for (int x = 0; x < kW; x += 8) rects.push_back({x, 0, 8, 10 + x / 8, {4, 4, 4, 1}});
  test::set_scene(*fx, rects);
  colour_chain(0);
  // Counts pixels that are clearly neither black nor white. A scene of hard edges has none, so
  // whatever is counted after the filter was made by it.
  const auto count_mid = [](const Image& img) {
    int mid = 0;
    for (int y = 0; y < img.h; ++y) {
      for (int x = 0; x < img.w; ++x) {
        const float g = img.at(x, y, 1);
        if (g > 30.0f && g < 225.0f) ++mid;
      }
    }
    return mid;
  };
  const Image before = test::read_texture(m().presented->id, 4);
  EXPECT_EQ(count_mid(before), 0) << "the set-up has hard edges only";
  // FXAA cannot write to the image it reads, so its result lands in another texture and
  // `presented` moves to it. The old id is kept to prove the move.
  const GLuint before_texture = m().presented->id;

  fx->apply_fxaa_to_presented();
  EXPECT_NE(m().presented->id, before_texture) << "presented now names the smoothed image";
  GLint bound = 0;
  glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &bound);
  // The steps that follow draw on top of the smoothed picture, so its framebuffer must be the one
  // left bound.
  EXPECT_EQ(static_cast<GLuint>(bound), m().presented_fbo->id);
  const Image after = test::read_texture(m().presented->id, 4);
  // Twenty pixels over seven steps is about three blended pixels a step.
  EXPECT_GE(count_mid(after), 20) << "the steps turn into ramps";
  // Far from the edge nothing changes.
  EXPECT_EQ(after.at(4, 40, 1), before.at(4, 40, 1));
  EXPECT_EQ(after.at(60, 2, 1), before.at(60, 2, 1));
}

TEST_F(PostFxGl, OutlineRingsTheMarkedShapeOnly) {
  struct Case {
    int stencil;
    unsigned mask;
    int radius;
    bool ring;
    int ring_width;
  };
  // The shape is ringed when stencil & mask is not zero: 3 & 1 and 3 & 2 pass, while 2 & 1 and 3 &
  // 0 give 0 and draw nothing. A radius below one acts as one, so 0 and -2 still expect a ring one
  // pixel wide.
  const Case cases[] = {
      {3, 1, 1, true, 1},  {3, 2, 1, true, 1},  {2, 1, 1, false, 0},
      {3, 0, 1, false, 0}, {3, 1, 0, true, 1},  {3, 1, -2, true, 1},
      {3, 1, 3, true, 3},
  };
  for (const Case& c : cases) {
    test::set_scene(*fx, {{0, 0, kW, kH, {0.5f, 0.5f, 0.5f, 1}},
                          {20, 16, 12, 10, {-1, 0, 0, 0}, -1.0f, c.stencil}});
    colour_chain(0);
    // The colour chain resolves only colour. The outline finds the marked shape in the resolved
    // stencil, which without this would be that of the previous case.
    fx->resolve_depth();
    const Image before = test::read_texture(m().presented->id, 4);
    // apply_outline is not told where to draw, so the target is bound here first.
    glBindFramebuffer(GL_FRAMEBUFFER, m().presented_fbo->id);
    fx->apply_outline(c.radius, {1.0f, 0.0f, 0.0f, 1.0f}, c.mask);
    const Image after = test::read_texture(m().presented->id, 4);
    const std::string what = "stencil " + std::to_string(c.stencil) + " mask " +
                             std::to_string(c.mask) + " radius " + std::to_string(c.radius);
    EXPECT_EQ(after.at(25, 20, 0), before.at(25, 20, 0)) << "inside untouched, " << what;
    EXPECT_EQ(after.at(5, 5, 0), before.at(5, 5, 0)) << "far away untouched, " << what;
    if (c.ring) {
      // The shape covers x 20 to 31 and y 16 to 25, so 19, 32, 26 and 15 are the first pixels
      // outside it. The outline is opaque and drawn after the dither, so 255 can be expected
      // exactly.
      EXPECT_EQ(after.at(19, 20, 0), 255.0f) << what;     // left of the shape
      EXPECT_EQ(after.at(32, 20, 0), 255.0f) << what;     // right
      EXPECT_EQ(after.at(25, 26, 0), 255.0f) << what;     // above
      // Follows the ring downwards from y 15. With a width of 3 the last ring pixel is 15 - 2 =
      // 13, and 15 - 4 = 11 must be untouched.
      EXPECT_EQ(after.at(25, 15 - (c.ring_width - 1), 0), 255.0f) << what;
      EXPECT_EQ(after.at(25, 15 - (c.ring_width + 1), 0), before.at(25, 15 - (c.ring_width + 1), 0))
          << what;
    } else {
      EXPECT_EQ(after.px, before.px) << what;
    }
    EXPECT_EQ(depth_stencil_mode(m().depth_resolve->id), GL_DEPTH_COMPONENT) << what;
  }
}

TEST_F(PostFxGl, LetterboxedPresentFillsTheRectangleAndBlacksTheBars) {
  test::set_scene(*fx, {{0, 0, kW, kH, {2, 2, 2, 1}}});
  colour_chain(0);
  // A 320x180 window showing the 64x48 picture pillar-boxed: 240x180 at x 40.
  glClearColor(0.3f, 0.6f, 0.9f, 1.0f);
  // The picture is 4:3, so a height of 180 gives a width of 240, and (320 - 240) / 2 = 40 is left
  // on either side. The bright clear colour set just before would show in the bars if the blit
  // relied on the caller's.
  fx->blit_presented_to_default(40, 0, 240, 180, 320, 180);
  GLint bound = 0;
  glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &bound);
  EXPECT_EQ(bound, 0);
  GLfloat clear[4] = {};
  glGetFloatv(GL_COLOR_CLEAR_VALUE, clear);
  EXPECT_EQ(glm::vec4(clear[0], clear[1], clear[2], clear[3]), glm::vec4(0, 0, 0, 1));
  std::vector<std::uint8_t> row(320 * 4);
  glReadBuffer(GL_BACK);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(0, 90, 320, 1, GL_RGBA, GL_UNSIGNED_BYTE, row.data());
  // The positions sit on both sides of each border: 39 and 280 are the bar pixels next to the
  // picture, 40 and 279 its outermost columns.
  for (int x : {0, 20, 39, 280, 300, 319}) EXPECT_EQ(row[static_cast<std::size_t>(x) * 4], 0) << x;
  for (int x : {40, 160, 279}) EXPECT_GT(row[static_cast<std::size_t>(x) * 4], 150) << x;

  // A minimised window: nothing happens.
  glBindFramebuffer(GL_FRAMEBUFFER, m().hdr_ms_fbo->id);
  // The scene framebuffer bound just before serves as a marker. A normal present leaves
  // framebuffer 0 bound, so finding the marker still there shows that the call returned before
  // touching any state.
  fx->blit_presented_to_default(0, 0, 0, 0, 0, 180);
  glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &bound);
  EXPECT_EQ(static_cast<GLuint>(bound), m().hdr_ms_fbo->id);
}

TEST_F(PostFxGl, ShimmerDistortsOnlyAroundItsRing) {
  // Vertical stripes two pixels wide show any sideways shift.
  std::vector<ClearRect> rects;
  for (int x = 0; x < kW; x += 4) rects.push_back({x, 0, 2, kH, {1, 1, 1, 1}});
  test::set_scene(*fx, rects);
  fx->resolve_hdr();
  const Image before = test::read_texture(m().hdr_resolve->id, 4);

  const glm::mat4 view_proj =
      glm::perspective(glm::radians(60.0f), static_cast<float>(kW) / kH, 0.05f, 100.0f) *
      glm::lookAt(glm::vec3(0, 0, 5), glm::vec3(0), glm::vec3(0, 1, 0));
  Shockwave wave;
  wave.start_radius = 0.5f;
  wave.end_radius = 2.5f;
  wave.age = 0.2f;
  wave.lifetime = 1.0f;
  wave.strength = 1.0f;
  Shockwave finished = wave;
  // Twice its lifetime, so this wave is over and must have no effect.
  finished.age = 2.0f;

  // Nothing qualifies: the picture and the shimmer copy stay as they are.
  std::vector<Shockwave> none = {finished};
  fx->apply_shockwave_shimmer(none, glm::mat4(1.0f), view_proj, {1, 0, 0}, 1.0f);
  EXPECT_EQ(test::read_texture(m().hdr_resolve->id, 4).px, before.px);

  // The finished wave comes first, so the pass has to skip it and go on, not stop at the first
  // wave that does not qualify.
  std::vector<Shockwave> waves = {finished, wave};
  fx->apply_shockwave_shimmer(waves, glm::mat4(1.0f), view_proj, {1, 0, 0}, 1.0f);
  const Image after = test::read_texture(m().hdr_resolve->id, 4);
  EXPECT_TRUE(after.all_finite());
  int changed_ring = 0;
  for (int x = 0; x < kW; ++x) {
    if (after.at(x, kH / 2, 0) != before.at(x, kH / 2, 0)) ++changed_ring;
  }
  EXPECT_GT(changed_ring, 0) << "the ring crosses the middle row";
  EXPECT_NEAR(after.at(kW / 2, kH / 2, 0), before.at(kW / 2, kH / 2, 0), 1e-3f) << "calm centre";
  EXPECT_NEAR(after.at(1, 1, 0), before.at(1, 1, 0), 1e-3f) << "corners are calm";
}

TEST_F(PostFxGl, ShieldRefractionBendsOnlyThroughTheShield) {
  const glm::mat4 view_proj =
      glm::perspective(glm::radians(60.0f), static_cast<float>(kW) / kH, 0.05f, 100.0f) *
      glm::lookAt(glm::vec3(0, 0, 6), glm::vec3(0), glm::vec3(0, 1, 0));
  std::vector<ClearRect> rects;
  for (int x = 0; x < kW; x += 4) rects.push_back({x, 0, 2, kH, {1, 0.5f, 0.2f, 1}});
  test::set_scene(*fx, rects);
  fx->resolve_hdr();
  fx->resolve_depth();
  const Image before = test::read_texture(m().hdr_resolve->id, 4);

  PostFx::ShieldRefractionParams params = frame_shield_refraction(view_proj);
  // Zero, negative and NaN must all switch the step off. NaN is the tricky one: a test such as
  // `intensity <= 0` is false for it and would let it through.
  for (const float off : {0.0f, -1.0f, std::numeric_limits<float>::quiet_NaN()}) {
    params.intensity = off;
    // A different depth in the scene target shows whether depth was resolved.
    fx->bind_hdr();
    test::clear_rect({0, 0, kW, kH, {-1, 0, 0, 0}, 0.5f});
    fx->apply_shield_refraction(params);
    EXPECT_EQ(test::read_texture(m().hdr_resolve->id, 4).px, before.px) << off;
    std::vector<float> depth(static_cast<std::size_t>(kW * kH));
    glGetTextureImage(m().depth_resolve->id, 0, GL_DEPTH_COMPONENT, GL_FLOAT,
                      static_cast<GLsizei>(depth.size() * sizeof(float)), depth.data());
    // The scene depth is now 0.5, while depth_resolve still holds the 1.0 resolved before the
    // loop. A 0.5 here would mean that the step did its depth resolve before finding that it was
    // off.
    EXPECT_EQ(depth[0], 1.0f) << "no depth resolve when the step is off, intensity " << off;
  }

  // The loop left a depth of 0.5 over the whole scene target, so the scene is set again before the
  // step runs for real.
  test::set_scene(*fx, rects);
  fx->resolve_hdr();
  params.intensity = 0.3f;
  fx->apply_shield_refraction(params);
  const Image after = test::read_texture(m().hdr_resolve->id, 4);
  EXPECT_TRUE(after.all_finite());
  EXPECT_NE(after.px, before.px) << "the sky behind the shield is bent";
  EXPECT_EQ(after.at(0, 0, 0), before.at(0, 0, 0)) << "the corner misses the sphere";
}

// ---- ambient occlusion ----------------------------------------------------------

struct AoScene {
  // A perspective with near 0.05 and far 100. The depths written to the scene and the parameters
  // given to the occlusion pass both come from it; if they differed, the pass would rebuild the
  // wrong distances.
  glm::mat4 proj = glm::perspective(glm::radians(60.0f), static_cast<float>(kW) / kH, 0.05f, 100.0f);

  // Turns a distance in front of the camera into the depth-buffer value for it: project, divide by
  // w, then map -1..1 to 0..1. A distance of 0.8 gives about 0.938 and 0.9 about 0.945, so the
  // small step between them is hard to write as plain numbers. view_z must be positive, since w
  // equals it.
  float window_depth(float view_z) const {
    const glm::vec4 c = proj * glm::vec4(0.0f, 0.0f, -view_z, 1.0f);
    return c.z / c.w * 0.5f + 0.5f;
  }
  PostFx::XeGtaoParams params(int denoise_passes = 2) const {
    PostFx::XeGtaoParams p = frame_ao_params(proj);
    p.denoise_passes = denoise_passes;
    return p;
  }
};

TEST_F(PostFxGl, AmbientOcclusionDarkensTheFootOfADepthStep) {
  const AoScene ao;
  // Left half a wall 0.1 nearer than the floor on the right.
  const std::vector<ClearRect> step = {{0, 0, kW, kH, {1, 1, 1, 0.5f}, ao.window_depth(0.9f)},
                                       {0, 0, kW / 2, kH, {-1, 0, 0, 0}, ao.window_depth(0.8f)}};
  // ao_final must hold the finished result after odd and even numbers of denoise passes alike.
  for (const int passes : {1, 2, 3}) {
    test::set_scene(*fx, step);
    fx->resolve_depth();
    fx->run_xegtao(ao.params(passes));
    const Image final_ao = test::read_texture(m().ao_final->id, 1);
    ASSERT_TRUE(final_ao.all_finite());
    // The depth edge lies at x 32, so x 33 is on the far side right beside it, where the wall
    // blocks part of the view. The other two samples are well away from the edge and must stay
    // bright, which rules out darkening everything.
    const float foot = final_ao.at(kW / 2 + 1, kH / 2);
    const float open_floor = final_ao.at(kW - 4, kH / 2);
    const float wall_top = final_ao.at(8, kH / 2);
    EXPECT_LT(foot, open_floor - 0.1f) << "passes " << passes;
    EXPECT_GT(open_floor, 0.9f) << "passes " << passes;
    EXPECT_GT(wall_top, 0.9f) << "passes " << passes;
  }

  // The multiply darkens the scene colour there, never alpha, and gives the
  // caller's write mask back.
  glColorMask(GL_TRUE, GL_FALSE, GL_TRUE, GL_TRUE);
  // Uses the occlusion of the last loop run and multiplies it into the scene target, so a colour
  // resolve must follow before the result can be read. Green is masked off beforehand, yet it is
  // expected to darken below as well: the step has to set its own mask and then restore the
  // caller's.
  fx->apply_ssao_multiply();
  GLboolean mask[4] = {};
  glGetBooleanv(GL_COLOR_WRITEMASK, mask);
  EXPECT_EQ(std::vector<GLboolean>(mask, mask + 4),
            (std::vector<GLboolean>{GL_TRUE, GL_FALSE, GL_TRUE, GL_TRUE}));
  glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  fx->resolve_hdr();
  const Image hdr = test::read_texture(m().hdr_resolve->id, 4);
  EXPECT_LT(hdr.at(kW / 2 + 1, kH / 2, 0), 0.9f);
  EXPECT_LT(hdr.at(kW / 2 + 1, kH / 2, 1), 0.9f);
  EXPECT_GT(hdr.at(kW - 4, kH / 2, 0), 0.9f);
  EXPECT_EQ(hdr.at(kW / 2 + 1, kH / 2, 3), 0.5f) << "alpha untouched";
}

// Image units past the depth chain's last level hold a 1x1 stand-in that the
// prefilter must leave alone; every level that exists is written whole.
TEST_F(PostFxGl, DepthPrefilterWritesEveryLevelAndNeverTheStandIn) {
  // View depths are positive, so a texel that still reads -7 was certainly not written.
  constexpr float kUntouched = -7.0f;
  struct Case {
    int w, h, mips;
  };
  // Sizes whose halves do not come out even, and narrow ones, where a compute pass working in
  // blocks most easily misses a last row or column. 100x50 shrinks to 50x25, 25x12, 12x6 and 6x3.
  for (const Case c : {Case{1, 1, 1}, Case{3, 1000, 2}, Case{100, 8, 4}, Case{20, 3, 2}, Case{100, 50, 5}}) {
    SCOPED_TRACE(testing::Message() << c.w << "x" << c.h);
    fx->resize(c.w, c.h);
    ASSERT_EQ(m().depth_mip_count, c.mips);
    glClearTexImage(m().ao_dummy_image->id, 0, GL_RED, GL_FLOAT, &kUntouched);
    for (int level = 0; level < c.mips; ++level) {
      glClearTexImage(m().gtao_depth_mips->id, level, GL_RED, GL_FLOAT, &kUntouched);
    }
    const AoScene ao;
    test::set_scene(*fx, {{0, 0, c.w, c.h, {1, 1, 1, 1}, ao.window_depth(2.0f)}});
    fx->resolve_depth();
    fx->run_xegtao(ao.params());

    float dummy = 0.0f;
    glGetTextureImage(m().ao_dummy_image->id, 0, GL_RED, GL_FLOAT, sizeof(dummy), &dummy);
    EXPECT_EQ(dummy, kUntouched);
    for (int level = 0; level < c.mips; ++level) {
      // GL's own rule for level sizes: halve, round down, never below one. Level 1 of 3x1000 is
      // therefore 1x500.
      const int lw = std::max(c.w >> level, 1);
      const int lh = std::max(c.h >> level, 1);
      std::vector<float> texels(static_cast<std::size_t>(lw) * static_cast<std::size_t>(lh));
      glGetTextureImage(m().gtao_depth_mips->id, level, GL_RED, GL_FLOAT,
                        static_cast<GLsizei>(texels.size() * sizeof(float)), texels.data());
      const auto missed = std::count(texels.begin(), texels.end(), kUntouched);
      EXPECT_EQ(missed, 0) << "level " << level << " (" << lw << "x" << lh << ")";
      EXPECT_NEAR(texels[0], 2.0f, 0.01f) << "level " << level << " holds the view depth";
    }
  }
}

TEST_F(PostFxGl, SkyAndFlatFloorsStayUnoccluded) {
  const AoScene ao;
  // The patch is at one depth and surrounded by sky. The sky beyond its edges must not count as
  // something that blocks light, and the patch must not cast a dark rim far into the sky.
  test::set_scene(*fx, {{8, 8, 16, 16, {-1, 0, 0, 0}, ao.window_depth(1.5f)}});
  fx->resolve_depth();
  fx->run_xegtao(ao.params());
  const Image final_ao = test::read_texture(m().ao_final->id, 1);
  EXPECT_GT(final_ao.at(40, 30), 0.99f) << "sky";
  EXPECT_GT(final_ao.at(16, 16), 0.9f) << "floating flat patch";
}

TEST_F(PostFxGl, DebugViewsDrawToTheWindow) {
  const AoScene ao;
  test::set_scene(*fx, {{0, 0, kW / 2, kH, {-1, 0, 0, 0}, ao.window_depth(0.8f)}});
  fx->resolve_depth();
  fx->run_xegtao(ao.params());
  const PostFx::ApplyDebugUniforms uniforms{glm::inverse(ao.proj), {0.05f, 100.0f}, 8.0f,
                                            {0.97f, 1.0f}};
  // Here each mode only has to run and leave the window as the draw target; what it shows is
  // checked for mode 1 alone, which is drawn again after the loop because mode 7 has overwritten
  // it.
  for (int mode = 1; mode <= 7; ++mode) {
    fx->apply_ssao_debug(mode, 320, 180, uniforms);
    GLint bound = -1;
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &bound);
    EXPECT_EQ(bound, 0) << mode;
  }
  // Depth mask: geometry white on the left, sky black on the right.
  fx->apply_ssao_debug(1, 320, 180, uniforms);
  std::array<std::uint8_t, 4> left{}, right{};
  glReadBuffer(GL_BACK);
  glReadPixels(40, 90, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, left.data());
  glReadPixels(280, 90, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, right.data());
  EXPECT_EQ(left[0], 255);
  EXPECT_EQ(right[0], 0);

  // Shadow views need the frame block and a shadow map on unit 24.
  GlBuffer frame_block;
  std::array<std::uint8_t, 448> zeros{};
  glNamedBufferData(frame_block.id, zeros.size(), zeros.data(), GL_STATIC_DRAW);
  glBindBufferBase(GL_UNIFORM_BUFFER, 0, frame_block.id);
  GlTexture shadow_map(GL_TEXTURE_2D);
  glTextureStorage2D(shadow_map.id, 1, GL_DEPTH_COMPONENT32F, 16, 16);
  // With comparison on, the texture returns the result of a depth test and not the stored depth,
  // the way a shadow map is normally sampled.
  glTextureParameteri(shadow_map.id, GL_TEXTURE_COMPARE_MODE, GL_COMPARE_REF_TO_TEXTURE);
  glTextureParameteri(shadow_map.id, GL_TEXTURE_COMPARE_FUNC, GL_LEQUAL);
  const float half = 0.5f;
  glClearTexImage(shadow_map.id, 0, GL_DEPTH_COMPONENT, GL_FLOAT, &half);
  glBindTextureUnit(24, shadow_map.id);
  for (int mode = 1; mode <= 2; ++mode) {
    fx->apply_shadow_debug(mode, shadow_map.id, 320, 180, {glm::inverse(ao.proj), 50.0f});
    GLint sampler = -1;
    glGetIntegeri_v(GL_SAMPLER_BINDING, 25, &sampler);
    // A sampler object overrides the settings of whatever texture is bound to its unit, so one
    // left behind on unit 25 would silently change how later textures there are read.
    EXPECT_EQ(sampler, 0) << "unit 25 gets its sampler back, mode " << mode;
  }
  glBindTextureUnit(24, 0);
  glBindTextureUnit(25, 0);
}

// ---- the whole chain --------------------------------------------------------------

TEST_F(PostFxGl, WholeChainWithFaceCullingOnDrawsEveryStep) {
  const AoScene ao;
  const glm::mat4 view_proj = ao.proj * glm::lookAt(glm::vec3(0, 0, 6), glm::vec3(0), glm::vec3(0, 1, 0));
  // Culling that would drop a counter-clockwise full-screen triangle.
  glEnable(GL_CULL_FACE);
  glCullFace(GL_BACK);
  glFrontFace(GL_CW);
  test::set_scene(*fx, {{0, 0, kW, kH, {0.3f, 0.3f, 0.3f, 1}, ao.window_depth(3.0f)},
                        {10, 10, 12, 8, {30, 20, 10, 1}, ao.window_depth(2.9f), 3},
                        {40, 30, 8, 8, {0.5f, 0.1f, 0.6f, 1}, ao.window_depth(2.5f), 2}});
  // Occlusion needs the resolved depth, and its multiply has to reach the scene target before
  // resolve_hdr copies it. Refraction and shimmer then bend the resolved picture, so bloom and
  // composite must come after them. The outline is drawn after FXAA so that the filter does not
  // soften it.
  fx->resolve_depth();
  fx->run_xegtao(ao.params());
  fx->apply_ssao_multiply();
  fx->resolve_hdr();
  PostFx::ShieldRefractionParams shield;
  shield.inv_view_proj = glm::inverse(view_proj);
  shield.shield_radius = 2.18f;
  shield.intensity = 0.3f;
  fx->apply_shield_refraction(shield);
  Shockwave wave;
  wave.end_radius = 2.0f;
  wave.age = 0.3f;
  wave.lifetime = 1.0f;
  wave.strength = 1.0f;
  const std::vector<Shockwave> waves = {wave};
  fx->apply_shockwave_shimmer(waves, glm::mat4(1.0f), view_proj, {1, 0, 0}, 2.0f);
  fx->run_bloom(1.05f, 0.5f, 5);
  fx->composite_to_presented(0.4f, {}, 3);
  fx->apply_fxaa_to_presented();
  fx->resolve_depth();
  fx->apply_outline(1, {0.05f, 0.06f, 0.1f, 0.92f}, 1);
  const Image out = test::read_texture(m().presented->id, 4);
  EXPECT_TRUE(out.all_finite());
  EXPECT_GT(out.at(2, 2, 1), 40.0f) << "the grey backdrop came through every step";
  EXPECT_GT(out.at(16, 14, 0), 240.0f) << "the hot block is bright";
  // The marked block starts at x 10, so x 9 is the one-pixel ring on its left and x 2 plain
  // backdrop. The ring is nearly opaque and darker than the grey.
  EXPECT_LT(out.at(9, 14, 0), out.at(2, 14, 0)) << "the dark outline hugs the marked block";
  const Image bloom = test::read_texture(m().bloom_textures[0].id, 3);
  // The hot block covers x 10 to 21 and y 10 to 17, which is 5 to 10 and 5 to 8 at half size, so
  // this texel lies inside it.
  EXPECT_GT(bloom.at(8, 7, 0), 0.0f);
  fx->blit_presented_to_default(0, 0, 320, 180, 320, 180);
}

}  // namespace
}  // namespace zelvo
