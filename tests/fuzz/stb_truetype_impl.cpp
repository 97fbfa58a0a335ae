// stb_truetype and its rectangle packer compiled into the font fuzz target
// and its replay, the way the system's libstb builds them, so that the
// sanitizers see every read the library makes.
#define STB_RECT_PACK_IMPLEMENTATION
#include <stb/stb_rect_pack.h>
#define STB_TRUETYPE_IMPLEMENTATION
#include <stb/stb_truetype.h>
