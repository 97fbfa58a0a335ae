#pragma once
// The check that stands between font bytes and stb_truetype. The library
// follows every offset, count and glyph reference it finds without bounds
// checks, and asserts on formats it does not read, so a damaged font would
// read past its bytes, recurse forever or abort. This check walks the same
// paths the text atlas takes (the table directory, the character map lookups
// of the packed range, glyph metrics, glyph boxes and outlines with their
// components) with bounded reads first.
//
// Kerning (kern, GPOS) is never read: the text layout does not kern.

#include <cstdint>
#include <span>

namespace zelvo {

// Throws std::runtime_error "TextAtlas: not a TrueType font (<why>)" unless
// stb_truetype can pack characters first..first+count-1 of the first face in
// `ttf` (glyph boxes, metrics, outlines) reading only inside its bytes and
// in bounded time. Fonts with CFF outlines are refused.
void check_truetype(std::span<const std::uint8_t> ttf, int first_codepoint, int count);

}  // namespace zelvo
