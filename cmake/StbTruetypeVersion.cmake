# The font check (render/truetype_check.cpp and its rasterizer model,
# render/truetype_raster_model.cpp) replays stb_truetype's outline building
# and rasterizer in that library's own arithmetic, step by step, to know
# which fonts it can draw safely and quickly. It follows one version, the one
# Debian 12's libstb ships. Another version may build, flatten, sort or clip
# differently, and the check would then let through fonts that crash or hang
# the game, so configure stops rather than build it against one.
set(ZELVO_STB_TRUETYPE_VERSION 1.26)

# Stops configure unless `header` is stb_truetype.h of that version, read
# from the version line the library opens with.
function(zelvo_require_stb_truetype_version header)
  if(NOT EXISTS "${header}")
    message(FATAL_ERROR "stb_truetype.h not found at ${header}: run scripts/install-deps.sh")
  endif()
  file(STRINGS "${header}" first_line LIMIT_COUNT 1)
  if(first_line MATCHES "^// stb_truetype\\.h - v([0-9]+(\\.[0-9]+)*) ")
    set(found "v${CMAKE_MATCH_1}")
  else()
    set(found "a version this check cannot read (first line: \"${first_line}\")")
  endif()
  if(NOT found STREQUAL "v${ZELVO_STB_TRUETYPE_VERSION}")
    message(FATAL_ERROR
      "${header} is stb_truetype ${found}, but the font check follows stb_truetype "
      "v${ZELVO_STB_TRUETYPE_VERSION} (Debian 12's libstb) to the letter: install that version "
      "(scripts/install-deps.sh), or bring render/truetype_check.cpp and "
      "render/truetype_raster_model.cpp in line with the new one before changing "
      "ZELVO_STB_TRUETYPE_VERSION in cmake/StbTruetypeVersion.cmake.")
  endif()
endfunction()
