/*
 * Checks the byte layout of encoded shader containers, the order in which the decoder refuses
 * damaged ones, and the splicing of include directives. The container tests encode a text, then
 * decode it again or edit bytes at fixed offsets and compare the error message. The header takes
 * 32 bytes: an eight-byte magic, then text length, id hash and text hash as little-endian 64-bit
 * values; the payload follows. The include tests work on plain text, with a fixture that answers
 * asset requests from a map.
 */
#include "render/shader_container.h"

#include <cstdint>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace zelvo {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Starts at byte 7 and shifts down to byte 0, so the result doesn't depend on the host's byte
// order: 2c 01 followed by six zeros gives 300. Eight bytes must exist from that offset on.
std::uint64_t u64_at(const Bytes& b, std::size_t at) {
  std::uint64_t v = 0;
  for (int i = 7; i >= 0; --i) v = (v << 8) | b[at + static_cast<std::size_t>(i)];
  return v;
}

void set_u64(Bytes& b, std::size_t at, std::uint64_t v) {
  for (int i = 0; i < 8; ++i) b[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(v >> (8 * i));
}

// A std::runtime_error becomes its message and a normal return becomes "decoded", so failing and
// passing cases share one comparison.
std::string decode_error(std::string_view id, const Bytes& b) {
  try {
    decode_obfuscated_shader(id, b);
  } catch (const std::runtime_error& e) {
    return e.what();
  }
  return "decoded";
}

TEST(ShaderContainer, Fnv1a64MatchesPublishedValues) {
  EXPECT_EQ(fnv1a64(std::string_view("")), 0xcbf29ce484222325ull);
  EXPECT_EQ(fnv1a64(std::string_view("a")), 0xaf63dc4c8601ec8cull);
  EXPECT_EQ(fnv1a64(std::string_view("foobar")), 0x85944171f73967e8ull);
}

TEST(ShaderContainer, RoundTripsEmptyShortAndLongTexts) {
  std::string long_text;
  // Gives printable characters from 32 to 121. The 5000 bytes fill 625 whole key words, while the
  // lengths 1, 9 and 14 below end inside one.
  for (int i = 0; i < 5000; ++i) long_text.push_back(static_cast<char>(' ' + (i * 7) % 90));
  for (const std::string& text : {std::string(), std::string("x"), std::string("void main(){}\n"),
                                  std::string(9, 'q'), long_text}) {
    const std::string id = "shader.test.frag";
    const Bytes c = encode_obfuscated_shader(id, text);
    ASSERT_EQ(c.size(), 32 + text.size());
    EXPECT_EQ(std::string(c.begin(), c.begin() + 8), std::string("ZSHOBF1\0", 8));
    EXPECT_EQ(u64_at(c, 8), text.size());
    EXPECT_EQ(u64_at(c, 16), fnv1a64(id));
    EXPECT_EQ(u64_at(c, 24), fnv1a64(text));
    EXPECT_EQ(decode_obfuscated_shader(id, c), text) << text.size();
    // Shorter texts are left out because a key byte can be zero and leave its character unchanged,
    // so a one-byte payload may equal its text.
    if (text.size() >= 8) {
      EXPECT_NE(std::string(c.begin() + 32, c.end()), text) << "payload must be scrambled";
    }
  }
}

// The key stream written out from its definition, independently of the codec.
TEST(ShaderContainer, PayloadIsTheTextXoredWithXorshiftStarOutputsLowByteFirst) {
  const std::string id = "shader.nine.vert";
  const std::string text = "ABCDEFGHI";  // 9 bytes: two outputs, the second for the last byte only
  const Bytes c = encode_obfuscated_shader(id, text);
  // The id hash and the text length both enter the seed, so a text's key stream depends on the id
  // it is stored under.
  std::uint64_t state = (fnv1a64(id) ^ 9u) ^ kShaderMixKey;
  auto next = [&state] {
    state ^= state >> 12;
    state ^= state << 25;
    state ^= state >> 27;
    // The product is the output alone; the unmultiplied state carries over to the next call.
    return state * 0x2545F4914F6CDD1Dull;
  };
  const std::uint64_t o0 = next();
  const std::uint64_t o1 = next();
  for (std::size_t i = 0; i < 8; ++i) {
    EXPECT_EQ(c[32 + i], static_cast<std::uint8_t>(text[i] ^ static_cast<char>(o0 >> (8 * i)))) << i;
  }
  EXPECT_EQ(c[40], static_cast<std::uint8_t>(text[8] ^ static_cast<char>(o1)));
}

TEST(ShaderContainer, SeedEqualToTheMixKeyIsNotZeroed) {
  // Forge an id hash so that hash ^ L == K: the stream must still run (state K, not 0).
  Bytes payload(16, 0);
  apply_shader_key_stream(kShaderMixKey ^ 16u, payload);
  // A zero payload turns into the key stream itself. Xorshift never leaves state 0, so a seed
  // stuck there would hand the bytes back unchanged.
  EXPECT_NE(payload, Bytes(16, 0));
  EXPECT_NE(kShaderMixKey, 0u);
}

TEST(ShaderContainer, DecoderChecksRunInOrderWithTheirMessages) {
  const std::string id = "shader.sky.frag";
  const Bytes good = encode_obfuscated_shader(id, "void main() {}\n");
  struct Case {
    const char* label;
    Bytes bytes;
    std::string id;
    std::string expected;
  };
  auto with = [&good](auto edit) {
    Bytes b = good;
    edit(b);
    return b;
  };
  // Cases with two faults pin the order of the checks: header, length, id hash, text hash. The
  // huge length tests the arithmetic: 32 + (2^64 - 1) wraps to 31, and comparing that sum with the
  // real size of 47 would report trailing bytes instead of a truncated asset. Byte 40 lies in the
  // payload, so flipping it alters a decoded character and the text hash no longer matches.
  const std::vector<Case> cases = {
      {"31 bytes", Bytes(good.begin(), good.begin() + 31), id, "shader asset missing ZSHOBF1 header: " + id},
      {"eighth byte not zero", with([](Bytes& b) { b[7] = '!'; }), id, "shader asset missing ZSHOBF1 header: " + id},
      {"wrong magic and wrong length", with([](Bytes& b) { b[0] = 'X'; b.push_back(0); }), id,
       "shader asset missing ZSHOBF1 header: " + id},
      {"one byte short", Bytes(good.begin(), good.end() - 1), id, "shader asset truncated: " + id},
      {"length huge", with([](Bytes& b) { set_u64(b, 8, ~0ull); }), id, "shader asset truncated: " + id},
      {"one byte extra", with([](Bytes& b) { b.push_back(0); }), id, "shader asset trailing bytes: " + id},
      {"length wrong and id wrong", with([](Bytes& b) { b.push_back(0); }), "shader.other.frag",
       "shader asset trailing bytes: shader.other.frag"},
      {"copied under another id", good, "shader.sky.vert", "shader asset id seed mismatch: shader.sky.vert"},
      {"id wrong and payload flipped", with([](Bytes& b) { b[40] ^= 1; }), "shader.x.comp",
       "shader asset id seed mismatch: shader.x.comp"},
      {"one payload byte flipped", with([](Bytes& b) { b[40] ^= 0x20; }), id,
       "shader asset checksum mismatch: " + id},
      {"checksum field flipped", with([](Bytes& b) { b[24] ^= 1; }), id, "shader asset checksum mismatch: " + id},
      {"valid", good, id, "decoded"},
  };
  for (const auto& c : cases) EXPECT_EQ(decode_error(c.id, c.bytes), c.expected) << c.label;
}

TEST(ShaderContainer, EmptyTextContainerIsExactly32BytesAndDecodes) {
  const Bytes c = encode_obfuscated_shader("shader.e.comp", "");
  ASSERT_EQ(c.size(), 32u);
  EXPECT_EQ(decode_obfuscated_shader("shader.e.comp", c), "");
}

TEST(ShaderContainer, IncludePathNamesItsAsset) {
  EXPECT_EQ(shader_include_asset_id("a/b"), "shader.a.b");
  EXPECT_EQ(shader_include_asset_id("common/frame.glsl"), "shader.common.frame.glsl");
  EXPECT_EQ(shader_include_asset_id(""), "shader.");
}

struct IncludeFixture : ::testing::Test {
  std::map<std::string, std::string> assets;
  std::vector<std::string> loaded;
  // Takes a copy because the expansion rewrites its argument in place.
  std::string expand(std::string text) {
    expand_shader_includes_with(text, [this](const std::string& id) {
      loaded.push_back(id);
      auto it = assets.find(id);
      if (it == assets.end()) throw std::runtime_error("required asset not in pak: " + id);
      return it->second;
    });
    return text;
  }
};

// The two spaces before the directive stay and now indent the included line. The directive's own
// line feed goes with the trailing words, so the break before void main comes from the library
// text.
TEST_F(IncludeFixture, DirectiveLineIsReplacedKeepingTextBeforeItAndDroppingTheRest) {
  assets["shader.common.lib"] = "float f();\n";
  EXPECT_EQ(expand("#version 450\n  // #include \"common/lib\" trailing words\nvoid main(){}\n"),
            "#version 450\n  float f();\nvoid main(){}\n");
  EXPECT_EQ(loaded, std::vector<std::string>{"shader.common.lib"});
}

// An included text should therefore end in a line feed. If its last line were a // comment without
// one, the next line of the shader would become part of that comment.
TEST_F(IncludeFixture, LineFeedOfTheDirectiveIsDroppedSoAnUnterminatedIncludeJoinsTheNextLine) {
  assets["shader.x"] = "A";
  EXPECT_EQ(expand("// #include \"x\"\nB\n"), "AB\n");
}

TEST_F(IncludeFixture, DirectiveOnTheLastLineEndsTheResultWithTheIncludedText) {
  assets["shader.x"] = "tail\n";
  EXPECT_EQ(expand("head\n// #include \"x\""), "head\ntail\n");
}

// Inserted text isn't scanned again, which is why just the outer asset is requested; an asset that
// includes itself can't loop.
TEST_F(IncludeFixture, OnlyOneLevelIsExpanded) {
  assets["shader.outer"] = "// #include \"inner\"\nouter\n";
  assets["shader.inner"] = "inner\n";
  EXPECT_EQ(expand("// #include \"outer\"\nmain\n"), "// #include \"inner\"\nouter\nmain\n");
  EXPECT_EQ(loaded, std::vector<std::string>{"shader.outer"});
}

TEST_F(IncludeFixture, SeveralDirectivesAndNone) {
  assets["shader.a"] = "1\n";
  assets["shader.b.c"] = "2\n";
  EXPECT_EQ(expand("// #include \"a\"\n// #include \"b/c\"\n// #include \"a\"\n"), "1\n2\n1\n");
  // Without an opening quote after #include the line is an ordinary comment and not an error.
  EXPECT_EQ(expand("no directives // #include here\n"), "no directives // #include here\n");
  EXPECT_EQ(expand(""), "");
}

TEST_F(IncludeFixture, UnclosedDirectiveFails) {
  for (const std::string text : {"// #include \"", "x\n// #include \"never closed\n"}) {
    try {
      expand(text);
      ADD_FAILURE() << text;
    } catch (const std::runtime_error& e) {
      EXPECT_STREQ(e.what(), "shader include directive missing closing quote");
    }
  }
}

TEST_F(IncludeFixture, MissingIncludedAssetPropagatesTheReadError) {
  try {
    expand("// #include \"gone\"\n");
    ADD_FAILURE();
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "required asset not in pak: shader.gone");
  }
}

}  // namespace
}  // namespace zelvo
