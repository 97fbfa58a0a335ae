// stb_truetype and its rectangle packer compiled into the font fuzz target
// and its replay, the way the system's libstb builds them, so that the
// sanitizers see every read the library makes. Debian's libstb keeps the
// library's assertions, so a font that trips one aborts the game: they stay
// on here whatever the build type, for the fuzzer and the replay to catch.
#undef NDEBUG
#include <cassert>

#define STB_RECT_PACK_IMPLEMENTATION
#include <stb/stb_rect_pack.h>
#define STB_TRUETYPE_IMPLEMENTATION
#include <stb/stb_truetype.h>
