# The GL loader is generated at configure/build time with glad2; it is never
# committed. The debug flavour routes every GL call through a checking wrapper.
set(ZELVO_GLAD_DIR ${CMAKE_BINARY_DIR}/glad)
set(ZELVO_GL_EXTENSIONS
  GL_KHR_debug
  GL_EXT_texture_compression_s3tc
  GL_EXT_texture_sRGB
  GL_ARB_framebuffer_sRGB
  GL_EXT_framebuffer_sRGB
  GL_EXT_texture_filter_anisotropic
  GL_ARB_texture_filter_anisotropic)
list(JOIN ZELVO_GL_EXTENSIONS "," ZELVO_GL_EXTENSIONS_CSV)
find_program(ZELVO_PYTHON3 NAMES python3 PATHS /usr/bin NO_DEFAULT_PATH)
if(NOT ZELVO_PYTHON3)
  find_program(ZELVO_PYTHON3 NAMES python3 REQUIRED)
endif()
add_custom_command(
  OUTPUT ${ZELVO_GLAD_DIR}/src/gl.c ${ZELVO_GLAD_DIR}/include/glad/gl.h
  COMMAND ${ZELVO_PYTHON3} -m glad --quiet --reproducible --api gl:core=4.5
          --extensions ${ZELVO_GL_EXTENSIONS_CSV} --out-path ${ZELVO_GLAD_DIR} c --debug
  COMMENT "Generating the GL loader with glad"
  VERBATIM)
add_library(zelvo_glad STATIC ${ZELVO_GLAD_DIR}/src/gl.c)
target_include_directories(zelvo_glad SYSTEM PUBLIC ${ZELVO_GLAD_DIR}/include)
target_link_libraries(zelvo_glad PUBLIC ${CMAKE_DL_LIBS})
