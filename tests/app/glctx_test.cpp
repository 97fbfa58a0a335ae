/*
 * Checks the context requirements, the summary line and the diagnostic names on hand-filled facts
 * and plain enum values, so no GL context is created here. The requirement and summary tests start
 * from one set of good facts and change only what a case is about.
 */
#include "app/glctx.h"

#include <stdexcept>
#include <string>

#include <gtest/gtest.h>

#include "render/gl.h"

namespace zelvo::detail {
namespace {

// Facts that pass every requirement. Each case gets a new copy, so changes do not carry over from
// one case to the next.
GlContextFacts good_facts() {
  GlContextFacts f;
  f.major = 4;
  f.minor = 5;
  f.profile_mask = 1;
  f.depth_bits = 24;
  f.color_encoding = GL_LINEAR;
  f.has_s3tc = true;
  return f;
}

// The check stops at the first unmet requirement, and the version comes first: the last case
// breaks everything at once and still gets the version message. Depth needs at least 16 bits, so
// 16 passes and 15 fails, as does 0.
TEST(GlRequirements, FirstUnmetRequirementGivesItsMessage) {
  struct Case {
    const char* what;
    // Lambdas without captures convert to this plain function pointer.
    void (*change)(GlContextFacts&);
    const char* message;  // null: passes
  };
  const Case cases[] = {
      {"4.5 core", [](GlContextFacts&) {}, nullptr},
      {"4.6 core", [](GlContextFacts& f) { f.minor = 6; }, nullptr},
      {"32-bit depth", [](GlContextFacts& f) { f.depth_bits = 32; }, nullptr},
      {"16-bit depth", [](GlContextFacts& f) { f.depth_bits = 16; }, nullptr},
      {"4.3", [](GlContextFacts& f) { f.minor = 3; }, "GL 4.5 required but got 4.3"},
      {"3.3", [](GlContextFacts& f) { f.major = 3; f.minor = 3; }, "GL 4.5 required but got 3.3"},
      {"compat 4.6",
       [](GlContextFacts& f) {
         f.minor = 6;
         f.profile_mask = 2;
       },
       "GL core profile required"},
      {"no depth", [](GlContextFacts& f) { f.depth_bits = 0; },
       "default framebuffer depth buffer missing (got 0 bits)"},
      {"15-bit depth", [](GlContextFacts& f) { f.depth_bits = 15; },
       "default framebuffer depth buffer missing (got 15 bits)"},
      {"no s3tc", [](GlContextFacts& f) { f.has_s3tc = false; },
       "GL_EXT_texture_compression_s3tc required for BC1 cubemap uploads"},
      {"old version wins over everything",
       [](GlContextFacts& f) {
         f.minor = 0;
         f.profile_mask = 0;
         f.depth_bits = 0;
         f.has_s3tc = false;
       },
       "GL 4.5 required but got 4.0"},
  };
  for (const Case& c : cases) {
    GlContextFacts f = good_facts();
    c.change(f);
    if (c.message == nullptr) {
      EXPECT_NO_THROW(check_gl_requirements(f)) << c.what;
      continue;
    }
    try {
      // Only a runtime_error is caught below. Another exception type would leave the loop and fail
      // the test, and a normal return reaches ADD_FAILURE.
      check_gl_requirements(f);
      ADD_FAILURE() << c.what << ": no exception";
    } catch (const std::runtime_error& e) {
      EXPECT_STREQ(e.what(), c.message) << c.what;
    }
  }
}

// Profile mask 1 prints as core and 2 as compat, and the word debug appears once context_flags is
// 2. An encoding that is neither linear nor sRGB prints as unknown instead of being left out.
TEST(GlRequirements, ContextSummaryLine) {
  GlContextFacts f = good_facts();
  EXPECT_EQ(gl_context_summary(f), "GL context: 4.5 core depth=24bits color=linear");
  f.minor = 6;
  f.profile_mask = 2;
  f.context_flags = 2;
  f.depth_bits = 32;
  f.color_encoding = GL_SRGB;
  EXPECT_EQ(gl_context_summary(f), "GL context: 4.6 compat debug depth=32bits color=sRGB");
  f.color_encoding = 0;
  EXPECT_EQ(gl_context_summary(f), "GL context: 4.6 compat debug depth=32bits color=unknown");
}

// Zero is a real answer for attachment and component types and reads "none"; for the colour
// encoding it reads "unknown", like other unlisted values.
TEST(GlDiagnostics, ValueNames) {
  EXPECT_STREQ(attachment_type_name(0), "none");
  EXPECT_STREQ(attachment_type_name(GL_FRAMEBUFFER_DEFAULT), "default_fb");
  EXPECT_STREQ(attachment_type_name(GL_TEXTURE), "texture");
  EXPECT_STREQ(attachment_type_name(GL_RENDERBUFFER), "renderbuffer");
  EXPECT_STREQ(attachment_type_name(12345), "unknown");
  EXPECT_STREQ(component_type_name(GL_FLOAT), "float");
  EXPECT_STREQ(component_type_name(GL_INT), "int");
  EXPECT_STREQ(component_type_name(GL_UNSIGNED_INT), "unsigned_int");
  EXPECT_STREQ(component_type_name(GL_SIGNED_NORMALIZED), "snorm");
  EXPECT_STREQ(component_type_name(GL_UNSIGNED_NORMALIZED), "unorm");
  EXPECT_STREQ(component_type_name(0), "none");
  EXPECT_STREQ(component_type_name(7), "unknown");
  EXPECT_STREQ(color_encoding_name(GL_LINEAR), "linear");
  EXPECT_STREQ(color_encoding_name(GL_SRGB), "sRGB");
  EXPECT_STREQ(color_encoding_name(0), "unknown");
}

// Source, type and id are printed as decimal numbers, so the application source appears as 33354
// and the error type as 33356. A null message is replaced by "(null)".
TEST(GlDebugCallback, FormatAndLevels) {
  EXPECT_EQ(format_gl_debug_message(GL_DEBUG_SOURCE_APPLICATION, GL_DEBUG_TYPE_ERROR, 42, "boom"),
            "GL[33354/33356/42]: boom");
  EXPECT_EQ(format_gl_debug_message(1, 2, 3, nullptr), "GL[1/2/3]: (null)");
  EXPECT_EQ(gl_debug_log_level(GL_DEBUG_SEVERITY_HIGH), spdlog::level::err);
  EXPECT_EQ(gl_debug_log_level(GL_DEBUG_SEVERITY_MEDIUM), spdlog::level::warn);
  EXPECT_EQ(gl_debug_log_level(GL_DEBUG_SEVERITY_LOW), spdlog::level::info);
  EXPECT_EQ(gl_debug_log_level(GL_DEBUG_SEVERITY_NOTIFICATION), spdlog::level::debug);
  // A severity outside the four known ones is logged at debug, the same level as notifications.
  EXPECT_EQ(gl_debug_log_level(0), spdlog::level::debug);
}

// The type name passed in ends the message, so the error says which kind of object could not be
// created.
TEST(GlCreateFailed, MessageNamesTheType) {
  try {
    throw_create_failed("GlTexture");
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "glCreate failed for GlTexture");
  }
}

}  // namespace
}  // namespace zelvo::detail
