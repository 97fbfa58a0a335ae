// The stb implementations the game uses, for targets without a system stb
// library. The rectangle packer comes first so the font packer uses it, as in
// the host's library: the glyph atlas is then laid out the same on both.
#define STB_RECT_PACK_IMPLEMENTATION
#include <stb/stb_rect_pack.h>
#define STB_TRUETYPE_IMPLEMENTATION
#include <stb/stb_truetype.h>
#define STB_IMAGE_IMPLEMENTATION
#include <stb/stb_image.h>
#define STB_IMAGE_WRITE_IMPLEMENTATION
// File names reach the writer as UTF-8, as they do on the other systems.
#define STBIW_WINDOWS_UTF8
#include <stb/stb_image_write.h>
#define STB_DXT_IMPLEMENTATION
#include <stb/stb_dxt.h>
