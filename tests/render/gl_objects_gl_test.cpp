/*
 * Checks the owning wrappers for GL names, the pass state cache and the vertex input helpers,
 * mostly against a live GL context. A small record per owner kind lets the typed tests put every
 * kind through the same ownership rules. An owner remembers the context that was current when it
 * was made and compares it with what detail::g_current_ctx_fn reports when it is released, so the
 * tests swap that global to imitate a wrong or absent context. Results are read from three sides:
 * captured log lines, recorded GL calls and the driver's own answers. Names leaked on purpose are
 * deleted by hand afterwards.
 */
#include "render/gl_objects.h"

#include <iterator>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "app/glctx.h"
#include "support/gl_call_recorder.h"
#include "support/gl_context.h"
#include "support/log_capture.h"

namespace zelvo {
namespace {

// ---- one traits record per owner kind ----------------------------------------

struct BufferKind {
  using Owner = GlBuffer;
  static constexpr const char* kWord = "GlBuffer";
  static Owner make() { return Owner(); }
  static bool alive(GLuint id) { return glIsBuffer(id) == GL_TRUE; }
  static void drop(GLuint id) { glDeleteBuffers(1, &id); }
};
struct VertexArrayKind {
  using Owner = GlVertexArray;
  static constexpr const char* kWord = "GlVertexArray";
  static Owner make() { return Owner(); }
  static bool alive(GLuint id) { return glIsVertexArray(id) == GL_TRUE; }
  static void drop(GLuint id) { glDeleteVertexArrays(1, &id); }
};
struct FramebufferKind {
  using Owner = GlFramebuffer;
  static constexpr const char* kWord = "GlFramebuffer";
  static Owner make() { return Owner(); }
  static bool alive(GLuint id) { return glIsFramebuffer(id) == GL_TRUE; }
  static void drop(GLuint id) { glDeleteFramebuffers(1, &id); }
};
struct RenderbufferKind {
  using Owner = GlRenderbuffer;
  static constexpr const char* kWord = "GlRenderbuffer";
  static Owner make() { return Owner(); }
  static bool alive(GLuint id) { return glIsRenderbuffer(id) == GL_TRUE; }
  static void drop(GLuint id) { glDeleteRenderbuffers(1, &id); }
};
struct SamplerKind {
  using Owner = GlSampler;
  static constexpr const char* kWord = "GlSampler";
  static Owner make() { return Owner(); }
  static bool alive(GLuint id) { return glIsSampler(id) == GL_TRUE; }
  static void drop(GLuint id) { glDeleteSamplers(1, &id); }
};
struct QueryKind {
  using Owner = GlQuery;
  static constexpr const char* kWord = "GlQuery";
  // A query is created for one target, so the target has to be given here; the timer test reads it
  // back from the driver.
  static Owner make() { return Owner(GL_TIME_ELAPSED); }
  static bool alive(GLuint id) { return glIsQuery(id) == GL_TRUE; }
  static void drop(GLuint id) { glDeleteQueries(1, &id); }
};
struct TextureKind {
  using Owner = GlTexture;
  static constexpr const char* kWord = "GlTexture";
  static Owner make() { return Owner(GL_TEXTURE_2D); }
  static bool alive(GLuint id) { return glIsTexture(id) == GL_TRUE; }
  static void drop(GLuint id) { glDeleteTextures(1, &id); }
};
struct ShaderKind {
  using Owner = GlShader;
  static constexpr const char* kWord = "GlShader";
  static Owner make() { return Owner(GL_FRAGMENT_SHADER); }
  static bool alive(GLuint id) { return glIsShader(id) == GL_TRUE; }
  // Shaders and programs are deleted by a single name, not by the count and pointer the other
  // kinds take.
  static void drop(GLuint id) { glDeleteShader(id); }
};
struct ProgramKind {
  using Owner = GlProgram;
  static constexpr const char* kWord = "GlProgram";
  static Owner make() { return Owner(); }
  static bool alive(GLuint id) { return glIsProgram(id) == GL_TRUE; }
  static void drop(GLuint id) { glDeleteProgram(id); }
};

// The context hook as tests swap it; restored when the test ends.
void* g_fake_current = nullptr;
// The hook takes no arguments, so the context to report travels through g_fake_current, which must
// be set before an owner is released under the swap.
SDL_GLContext fake_current() { return static_cast<SDL_GLContext>(g_fake_current); }

// Scope guard for the global context hook. Each instance puts back what it found, so nested swaps
// unwind correctly in reverse order. A null function stands for a program that has not installed a
// hook yet.
class HookSwap {
 public:
  explicit HookSwap(detail::CurrentContextFn fn) : saved_(detail::g_current_ctx_fn) {
    detail::g_current_ctx_fn = fn;
  }
  // Runs as well when a failed ASSERT returns early from a test, so a fake hook cannot reach the
  // next test.
  ~HookSwap() { detail::g_current_ctx_fn = saved_; }
  // A copy would restore the hook a second time, at the end of some other scope.
  HookSwap(const HookSwap&) = delete;
  HookSwap& operator=(const HookSwap&) = delete;

 private:
  detail::CurrentContextFn saved_;
};

// Builds the whole expected log entry, level prefix included. Both contexts go through fmt::ptr,
// so a null one is rendered the same way as any other pointer.
std::string leak_line(const char* word, GLuint id, const void* created, const void* current) {
  return fmt::format(
      "error|{} {} destroyed without its creating GL context current (created in {}, current {}); "
      "leaking GL name",
      word, id, fmt::ptr(created), fmt::ptr(current));
}

// Empty on purpose: the fixture only carries the type parameter from which a test reaches make,
// alive, drop and kWord.
template <class Kind>
class GlOwnerKinds : public ::testing::Test {};

using AllKinds = ::testing::Types<BufferKind, VertexArrayKind, FramebufferKind, RenderbufferKind,
                                  SamplerKind, QueryKind, TextureKind, ShaderKind, ProgramKind>;
TYPED_TEST_SUITE(GlOwnerKinds, AllKinds);

// Covers both ways of letting go, the end of the scope and an explicit reset().
TYPED_TEST(GlOwnerKinds, CreatesInTheCurrentContextAndDeletesOnDestruction) {
  ZELVO_REQUIRE_GL();
  test::LogCapture log;
  GLuint name = 0;
  {
    auto owner = TypeParam::make();
    // Copied out because the owner is gone, or holds 0, by the time the name is probed.
    name = owner.id;
    ASSERT_NE(name, 0u);
    EXPECT_EQ(owner.ctx, detail::g_current_ctx_fn());
    // A name that was merely generated is not yet an object to glIs* until its first bind or use,
    // so this holds straight after construction only if the object itself was created there.
    EXPECT_TRUE(TypeParam::alive(name));
  }
  EXPECT_FALSE(TypeParam::alive(name));

  auto owner = TypeParam::make();
  name = owner.id;
  owner.reset();
  EXPECT_EQ(owner.id, 0u);
  EXPECT_EQ(owner.ctx, nullptr);
  EXPECT_FALSE(TypeParam::alive(name));
  owner.reset();  // empty: nothing to do, nothing to say
  EXPECT_EQ(log.text(), "");
}

// GL names are numbers that belong to a context. Deleting one while a different context is current
// could destroy an unrelated object with the same number, so the owner gives the name up and logs
// an error instead.
TYPED_TEST(GlOwnerKinds, LeaksWithAnErrorWhenTheCreatingContextIsNotCurrent) {
  ZELVO_REQUIRE_GL();
  void* const real = detail::g_current_ctx_fn();
  // Only the address is used: a non-null pointer that differs from the real context.
  int other_context = 0;

  struct Case {
    const char* what;
    void* current;  // what the hook reports at destruction
  };
  const Case cases[] = {{"another context", &other_context}, {"no context", nullptr}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    test::LogCapture log;
    auto owner = TypeParam::make();
    const GLuint name = owner.id;
    {
      // The fake is in force for the reset alone. make() above ran under the real hook and
      // recorded the real context, and the next round needs that hook back before it makes its own
      // owner.
      g_fake_current = c.current;
      HookSwap swap(&fake_current);
      owner.reset();
    }
    EXPECT_EQ(owner.id, 0u);
    EXPECT_EQ(owner.ctx, nullptr);
    EXPECT_TRUE(TypeParam::alive(name)) << "the name must be leaked, not deleted";
    // Comparing the full list also proves that the error is logged exactly once.
    EXPECT_EQ(log.lines(), std::vector<std::string>{leak_line(TypeParam::kWord, name, real, c.current)});
    // The real GL context was current all along, only the hook lied, so the leaked name can still
    // be deleted here.
    TypeParam::drop(name);
  }
}

// An owner made without a hook records a null context, which can never count as a match later.
TYPED_TEST(GlOwnerKinds, CreatedBeforeTheHookExistedNeverDeletes) {
  ZELVO_REQUIRE_GL();
  test::LogCapture log;
  GLuint name = 0;
  {
    // The optional lets the owner be built inside the swap's scope and still outlive it.
    std::optional<typename TypeParam::Owner> owner;
    {
      HookSwap swap(nullptr);
      // The temporary from make() is moved into the optional and dies while the hook is null. It
      // must do so silently, because exactly one log line is expected below.
      owner.emplace(TypeParam::make());
    }
    EXPECT_EQ(owner->ctx, nullptr);
    name = owner->id;
    // The hook is back and reports the real context, which is not null ==
    // null: it still leaks.
  }
  EXPECT_TRUE(TypeParam::alive(name));
  EXPECT_EQ(log.lines(),
            std::vector<std::string>{leak_line(TypeParam::kWord, name, nullptr, detail::g_current_ctx_fn())});
  TypeParam::drop(name);
}

// Plain equality of the two contexts is not enough: null against null compares equal, yet proves
// nothing about which context owns the name.
TEST(GlOwners, NullOnBothSidesStillLeaks) {
  ZELVO_REQUIRE_GL();
  test::LogCapture log;
  // Declared outside the block below, so the hook is still null when the buffer is destroyed.
  HookSwap swap(nullptr);
  GLuint name = 0;
  {
    GlBuffer buffer;
    name = buffer.id;
  }
  EXPECT_EQ(log.lines(), std::vector<std::string>{leak_line("GlBuffer", name, nullptr, nullptr)});
  EXPECT_TRUE(glIsBuffer(name));
  glDeleteBuffers(1, &name);
}

TEST(GlOwners, MovesTransferOwnershipAndReleaseOnlyWhatIsReplaced) {
  ZELVO_REQUIRE_GL();
  test::LogCapture log;
  GlTexture a(GL_TEXTURE_2D);
  GlTexture b(GL_TEXTURE_2D);
  const GLuint name_a = a.id;
  const GLuint name_b = b.id;

  std::swap(a, b);  // a three-way exchange through an empty temporary
  // std::swap empties a into its temporary before b is moved in, so neither assignment finds a
  // name to release.
  EXPECT_EQ(a.id, name_b);
  EXPECT_EQ(b.id, name_a);
  EXPECT_TRUE(glIsTexture(name_a));
  EXPECT_TRUE(glIsTexture(name_b));

  a = std::move(b);  // a's name_b goes first
  EXPECT_EQ(a.id, name_a);
  EXPECT_EQ(b.id, 0u);
  EXPECT_EQ(b.ctx, nullptr);
  EXPECT_FALSE(glIsTexture(name_b));
  EXPECT_TRUE(glIsTexture(name_a));

  GlTexture c(std::move(a));
  EXPECT_EQ(c.id, name_a);
  EXPECT_EQ(a.id, 0u);

  GlTexture& same = c;  // through a reference, as self-moves happen in real code
  // A move assignment that released its target without noticing the self-move would delete name_a,
  // and the glIsTexture check below would fail.
  c = std::move(same);  // self-move keeps the name
  EXPECT_EQ(c.id, name_a);
  EXPECT_TRUE(glIsTexture(name_a));
  EXPECT_EQ(log.text(), "");  // moved-from owners die silently
}

TEST(GlOwners, ContainersMoveAndReleaseTheirElements) {
  ZELVO_REQUIRE_GL();
  test::LogCapture log;
  std::vector<GLuint> names;
  {
    std::vector<GlFramebuffer> fbos;
    // There is no reserve(), so the vector has to reallocate on the way to nine elements; with
    // doubling growth the capacity goes 1, 2, 4, 8, 16. Each reallocation moves the owners and
    // destroys the emptied ones, which must not delete any name.
    for (int i = 0; i < 9; ++i) {
      fbos.emplace_back();
      names.push_back(fbos.back().id);
    }
    for (std::size_t i = 0; i < names.size(); ++i) EXPECT_EQ(fbos[i].id, names[i]);
  }
  for (GLuint n : names) EXPECT_FALSE(glIsFramebuffer(n));

  std::optional<GlTexture> tex;
  tex.emplace(GL_TEXTURE_2D);
  const GLuint first = tex->id;
  // emplace on a filled optional destroys the old value first, which releases the first texture.
  tex.emplace(GL_TEXTURE_CUBE_MAP);
  EXPECT_FALSE(glIsTexture(first));
  EXPECT_TRUE(glIsTexture(tex->id));
  EXPECT_EQ(log.text(), "");
}

TEST(GlOwners, ZeroNameIsACreationFailure) {
  ZELVO_REQUIRE_GL();
  // An invalid shader type makes glCreateShader return 0.
  try {
    GlShader shader(GL_TEXTURE_2D);
    FAIL() << "expected a throw";
  } catch (const std::runtime_error& e) {
    // The message names the owner kind, so a failed creation can be told apart in a log.
    EXPECT_STREQ(e.what(), "glCreate failed for GlShader");
  }
  // The invalid enum also raised a GL error. glGetError hands out one flag per call, so loop until
  // none is left, or a later test would trip over it.
  while (glGetError() != GL_NO_ERROR) {
  }
}

TEST(GlOwners, TimerQueriesTimeGpuWorkAndPoolInAVector) {
  ZELVO_REQUIRE_GL();
  // The profiler keeps time-elapsed queries in vectors and reuses them.
  std::vector<GlQuery> pool;
  pool.emplace_back(GL_TIME_ELAPSED);
  pool.emplace_back(GL_TIME_ELAPSED);
  for (const GlQuery& q : pool) {
    // Only one query per target may be active at a time, so each one is ended before the next
    // begins.
    glBeginQuery(GL_TIME_ELAPSED, q.id);
    glClear(GL_COLOR_BUFFER_BIT);
    glEndQuery(GL_TIME_ELAPSED);
  }
  // Waits for the GPU to complete the work. Without it a result might not be available yet and the
  // check below would depend on timing.
  glFinish();
  for (const GlQuery& q : pool) {
    GLint available = 0;
    glGetQueryObjectiv(q.id, GL_QUERY_RESULT_AVAILABLE, &available);
    EXPECT_EQ(available, GL_TRUE);
    GLuint64 ns = 0;
    glGetQueryObjectui64v(q.id, GL_QUERY_RESULT, &ns);  // llvmpipe's values are not meaningful
  }
  GLint target = 0;
  glGetQueryObjectiv(pool.front().id, GL_QUERY_TARGET, &target);
  EXPECT_EQ(target, GL_TIME_ELAPSED);
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// ---- state cache --------------------------------------------------------------

struct GlState {
  bool depth_test;
  bool depth_write;
  bool blend;
  // GL enums as the driver returns them, not the small codes of PassState: blend code 3 reads back
  // as GL_SRC_ALPHA and GL_ONE.
  GLint blend_src;
  GLint blend_dst;
  bool cull;
  GLint cull_face;
  GLint front_face;
};

// Asks the driver and never the cache, so a test can see where the two disagree. Only the RGB
// blend factors are read; glBlendFunc sets the alpha factors to the same values.
GlState read_state() {
  GlState s{};
  GLboolean mask = GL_FALSE;
  glGetBooleanv(GL_DEPTH_WRITEMASK, &mask);
  s.depth_test = glIsEnabled(GL_DEPTH_TEST) == GL_TRUE;
  s.depth_write = mask == GL_TRUE;
  s.blend = glIsEnabled(GL_BLEND) == GL_TRUE;
  glGetIntegerv(GL_BLEND_SRC_RGB, &s.blend_src);
  glGetIntegerv(GL_BLEND_DST_RGB, &s.blend_dst);
  s.cull = glIsEnabled(GL_CULL_FACE) == GL_TRUE;
  glGetIntegerv(GL_CULL_FACE_MODE, &s.cull_face);
  glGetIntegerv(GL_FRONT_FACE, &s.front_face);
  return s;
}

TEST(GlStateCache, IssuesOnlyTheCallsForChangedFields) {
  ZELVO_REQUIRE_GL();
  GlStateCache cache;
  // Establishes the starting point outside any recorder: a fresh cache knows nothing, so this
  // first apply is not part of the comparison.
  cache.apply(PassState{true, true, 0, 0});

  struct Step {
    PassState state;
    std::vector<std::string> calls;
  };
  // The steps build on each other, each list being the difference from the state before it. Going
  // from blend 2 to blend 1 needs only glBlendFunc since blending is already on, while the step to
  // {false, false, 0, 0} turns off depth test, blending and culling, hence three glDisable calls.
  const Step steps[] = {
      {{true, false, 2, 0}, {"glDepthMask", "glEnable", "glBlendFunc"}},
      {{true, false, 2, 0}, {}},
      {{true, false, 1, 0}, {"glBlendFunc"}},
      {{true, false, 1, 1}, {"glEnable", "glCullFace", "glFrontFace"}},
      {{true, false, 1, 2}, {"glFrontFace"}},
      {{true, false, 1, 7}, {"glFrontFace"}},
      {{false, false, 0, 0}, {"glDisable", "glDisable", "glDisable"}},
      {{false, false, 9, 0}, {"glEnable"}},  // unknown blend code: enable, no function
      {{true, true, 3, 0}, {"glEnable", "glDepthMask", "glBlendFunc"}},
  };
  for (std::size_t i = 0; i < std::size(steps); ++i) {
    SCOPED_TRACE(i);
    test::GlCallRecorder rec;
    cache.apply(steps[i].state);
    EXPECT_EQ(rec.take(), steps[i].calls);
  }

  // The same state as the last step, which would otherwise cost no call at all. After forgetting,
  // every field is issued again in the order depth test, depth mask, blend, cull; with culling off
  // there is no face or winding to set.
  cache.invalidate();
  test::GlCallRecorder rec;
  cache.apply(PassState{true, true, 3, 0});
  EXPECT_EQ(rec.take(), (std::vector<std::string>{"glEnable", "glDepthMask", "glEnable",
                                                  "glBlendFunc", "glDisable"}));
}

TEST(GlStateCache, SkipsUnchangedStateUntilInvalidated) {
  ZELVO_REQUIRE_GL();
  GlStateCache& cache = gl_state_cache();
  // An earlier test of this process may have left the thread's cache
  // believing in state that this context never had.
  cache.invalidate();
  const PassState wanted{true, false, 3, 2};
  cache.apply(wanted);
  GlState s = read_state();
  EXPECT_TRUE(s.depth_test);
  EXPECT_FALSE(s.depth_write);
  EXPECT_TRUE(s.blend);
  EXPECT_EQ(s.blend_src, GL_SRC_ALPHA);
  EXPECT_EQ(s.blend_dst, GL_ONE);
  EXPECT_TRUE(s.cull);
  EXPECT_EQ(s.cull_face, GL_BACK);
  EXPECT_EQ(s.front_face, GL_CW);

  // Raw state changes behind the cache's back survive an unchanged apply...
  glDisable(GL_DEPTH_TEST);
  glDepthMask(GL_TRUE);
  glBlendFunc(GL_ZERO, GL_ZERO);
  glCullFace(GL_FRONT);
  glFrontFace(GL_CCW);
  // Equal to the last applied state, so no GL call is made and the raw changes stay in place.
  cache.apply(wanted);
  s = read_state();
  EXPECT_FALSE(s.depth_test);
  EXPECT_TRUE(s.depth_write);
  EXPECT_EQ(s.blend_src, GL_ZERO);
  EXPECT_EQ(s.front_face, GL_CCW);

  // ...and are overwritten once the cache is told to forget.
  cache.invalidate();
  cache.apply(wanted);
  s = read_state();
  EXPECT_TRUE(s.depth_test);
  EXPECT_FALSE(s.depth_write);
  EXPECT_EQ(s.blend_src, GL_SRC_ALPHA);
  EXPECT_EQ(s.blend_dst, GL_ONE);
  EXPECT_EQ(s.cull_face, GL_BACK);
  EXPECT_EQ(s.front_face, GL_CW);

  cache.apply(PassState{});
  s = read_state();
  EXPECT_TRUE(s.depth_write);
  EXPECT_FALSE(s.blend);
  EXPECT_FALSE(s.cull);
}

TEST(GlStateCache, EachThreadHasItsOwnFreshCache) {
  GlStateCache& mine = gl_state_cache();
  // Marked valid by hand so that a cache shared between threads would show up as valid in the
  // other one.
  mine.valid = true;
  mine.last.blend = 2;
  GlStateCache* theirs = nullptr;
  // Starts as true, so the check passes only if the thread really read false.
  bool their_valid = true;
  std::thread([&] {
    theirs = &gl_state_cache();
    their_valid = theirs->valid;
  }).join();
  // Only the addresses are compared; theirs must not be dereferenced once its thread has ended.
  EXPECT_NE(theirs, &mine);
  EXPECT_FALSE(their_valid);
  // The fields were set without any GL call, so the cache must forget them before the next apply
  // on this thread.
  mine.invalidate();
}

// ---- vertex input ---------------------------------------------------------------

TEST(VertexInput, BindVaoBufferDeclaresFloatAttributesOnTheBinding) {
  ZELVO_REQUIRE_GL();
  GlVertexArray vao;
  GlBuffer buf;
  glNamedBufferData(buf.id, 64, nullptr, GL_STATIC_DRAW);
  {
    test::GlCallRecorder rec;
    // With no attributes and a divisor of 0 the buffer binding is the only call made; 0 is already
    // GL's default divisor.
    bind_vao_buffer(vao.id, 3, buf.id, 20, 0, {});
    EXPECT_EQ(rec.take(), std::vector<std::string>{"glVertexArrayVertexBuffer"});
  }
  // Each attribute is {location, component count, byte offset}. Three floats take bytes 0 to 11
  // and two more start at 12, which fills the stride of 20.
  bind_vao_buffer(vao.id, 1, buf.id, 20, 2, {{4, 3, 0}, {6, 2, 12}});

  GLint v = -1;
  glGetVertexArrayIndexediv(vao.id, 1, GL_VERTEX_BINDING_DIVISOR, &v);
  EXPECT_EQ(v, 2);
  glGetVertexArrayIndexediv(vao.id, 1, GL_VERTEX_BINDING_STRIDE, &v);
  EXPECT_EQ(v, 20);
  glGetVertexArrayIndexediv(vao.id, 3, GL_VERTEX_BINDING_DIVISOR, &v);
  EXPECT_EQ(v, 0);
  struct Expect {
    GLuint location;
    GLint size;
    GLint offset;
  };
  // These queries are indexed by attribute location, unlike the binding queries above.
  for (const Expect& e : {Expect{4, 3, 0}, Expect{6, 2, 12}}) {
    SCOPED_TRACE(e.location);
    glGetVertexArrayIndexediv(vao.id, e.location, GL_VERTEX_ATTRIB_ARRAY_ENABLED, &v);
    EXPECT_EQ(v, GL_TRUE);
    glGetVertexArrayIndexediv(vao.id, e.location, GL_VERTEX_ATTRIB_ARRAY_SIZE, &v);
    EXPECT_EQ(v, e.size);
    glGetVertexArrayIndexediv(vao.id, e.location, GL_VERTEX_ATTRIB_RELATIVE_OFFSET, &v);
    EXPECT_EQ(v, e.offset);
    glGetVertexArrayIndexediv(vao.id, e.location, GL_VERTEX_ATTRIB_BINDING, &v);
    EXPECT_EQ(v, 1);
    glGetVertexArrayIndexediv(vao.id, e.location, GL_VERTEX_ATTRIB_ARRAY_TYPE, &v);
    EXPECT_EQ(v, GL_FLOAT);
    glGetVertexArrayIndexediv(vao.id, e.location, GL_VERTEX_ATTRIB_ARRAY_NORMALIZED, &v);
    EXPECT_EQ(v, GL_FALSE);
  }
}

TEST(VertexInput, GlToSizeiNarrowsOrNamesTheCount) {
  EXPECT_EQ(gl_to_sizei(0, "x"), 0);
  // The largest count a 32-bit GLsizei can hold; one more has to throw instead of wrapping to a
  // negative number.
  EXPECT_EQ(gl_to_sizei(2147483647ULL, "x"), 2147483647);
  try {
    (void)gl_to_sizei(2147483648ULL, "Mesh index_count");
    FAIL() << "expected a throw";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "GLsizei overflow in Mesh index_count");
  }
}

}  // namespace
}  // namespace zelvo
