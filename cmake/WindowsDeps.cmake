# Third-party code for the Windows cross build. Debian packages no mingw
# builds of fmt, spdlog, glm, stb or GoogleTest, but the first four are usable
# as plain headers and GoogleTest ships its sources; both are taken from the
# host's packages, never copied into the tree.
set(ZELVO_HOST_INCLUDE /usr/include CACHE PATH "Where the host's fmt, spdlog, glm and stb headers live")

# A folder holding only those four header trees, so the host's C library
# headers never reach the cross compiler.
set(ZELVO_CROSS_INCLUDE ${CMAKE_BINARY_DIR}/host-headers)
file(MAKE_DIRECTORY ${ZELVO_CROSS_INCLUDE})
foreach(dir fmt spdlog glm stb)
  if(NOT EXISTS ${ZELVO_HOST_INCLUDE}/${dir})
    message(FATAL_ERROR "${ZELVO_HOST_INCLUDE}/${dir} is missing: run scripts/install-deps.sh")
  endif()
  file(CREATE_LINK ${ZELVO_HOST_INCLUDE}/${dir} ${ZELVO_CROSS_INCLUDE}/${dir} SYMBOLIC)
endforeach()

add_library(fmt::fmt INTERFACE IMPORTED)
target_include_directories(fmt::fmt SYSTEM INTERFACE ${ZELVO_CROSS_INCLUDE})
target_compile_definitions(fmt::fmt INTERFACE FMT_HEADER_ONLY)

# fmt stays header-only (it costs little); spdlog's out-of-line code is built once.
add_library(zelvo_spdlog STATIC ${PROJECT_SOURCE_DIR}/cmake/spdlog_impl.cpp)
target_compile_definitions(zelvo_spdlog PUBLIC SPDLOG_COMPILED_LIB)
target_link_libraries(zelvo_spdlog PUBLIC fmt::fmt Threads::Threads)
add_library(spdlog::spdlog ALIAS zelvo_spdlog)

set(GLM_INCLUDE_DIR ${ZELVO_CROSS_INCLUDE})

# stb's implementations, compiled in (the host links Debian's libstb).
add_library(zelvo_stb STATIC ${PROJECT_SOURCE_DIR}/cmake/stb_impl.c)
# Both spellings, <stb/stb_image.h> and <stb_image.h>, as with the host's pkg-config flags.
target_include_directories(zelvo_stb SYSTEM PUBLIC ${ZELVO_CROSS_INCLUDE} ${ZELVO_CROSS_INCLUDE}/stb)
add_library(PkgConfig::STB ALIAS zelvo_stb)
set(STB_LINK_LIBRARIES zelvo_stb)

if(ZELVO_BUILD_TESTS)
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  set(BUILD_GMOCK ON CACHE BOOL "" FORCE)
  # Defines GTest::gtest, GTest::gtest_main and GTest::gmock itself.
  add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL SYSTEM)
endif()
