/*
 * Turns shader assets into linked GL programs and driver failures into exceptions. Each builder
 * reads its stage text with includes already expanded, compiles it, and passes the stages to one
 * shared link step that returns the program. Compile and link errors carry the driver's log,
 * fetched by a helper that serves shaders and programs alike. All of it needs a current GL
 * context.
 */
#include "render/shader_program.h"

#include <stdexcept>
#include <vector>

#include "render/shader_source.h"

namespace zelvo {

namespace {

const char* stage_word(GLenum type) {
  switch (type) {
    case GL_VERTEX_SHADER: return "vertex";
    case GL_FRAGMENT_SHADER: return "fragment";
    case GL_GEOMETRY_SHADER: return "geometry";
    case GL_COMPUTE_SHADER: return "compute";
    default: return "shader";
  }
}

// The info log of a shader or a program, read through the matching pair of
// GL queries (the two pairs share their signatures).
std::string info_log(GLuint id, PFNGLGETSHADERIVPROC get_iv, PFNGLGETSHADERINFOLOGPROC get_log) {
  GLint length = 0;
  get_iv(id, GL_INFO_LOG_LENGTH, &length);
  // No log is a normal result, not an error. Returning here also keeps a negative length away from
  // the unsigned cast below.
  if (length <= 0) return {};
  std::vector<char> buffer(static_cast<std::size_t>(length));
  get_log(id, length, nullptr, buffer.data());
  // Drivers count the terminating zero in the log length; drop it.
  if (!buffer.empty() && buffer.back() == '\0') buffer.pop_back();
  return std::string(buffer.begin(), buffer.end());
}

// Attaches, links, detaches (always) and checks; the stages stay owned by
// the caller, who releases them.
GlProgram link_program(const std::string& name, const GlShader* first, const GlShader* second) {
  GlProgram program;
  glAttachShader(program.id, first->id);
  if (second != nullptr) glAttachShader(program.id, second->id);
  glLinkProgram(program.id);
  GLint status = 0;
  glGetProgramiv(program.id, GL_LINK_STATUS, &status);
  // Detaching comes before the status test so that the failing path does it too. GL only marks a
  // shader for deletion while it is attached, and a linked program keeps its executable without
  // its stages.
  glDetachShader(program.id, first->id);
  if (second != nullptr) glDetachShader(program.id, second->id);
  if (status == 0) {
    throw std::runtime_error("link failed [" + name + "]: " + get_program_info_log(program.id));
  }
  return program;
}

// The program name doubles as asset name and error label. The null second stage tells link_program
// to attach one shader only.
GlProgram build_single_stage(const AssetStore& store, const std::string& name, GLenum type,
                             const char* stage) {
  const std::string text = read_shader(store, name, stage);
  GlShader shader = compile_shader(type, name, text.c_str());
  return link_program(name, &shader, nullptr);
}

}  // namespace

GlShader compile_shader(GLenum type, const std::string& label, const char* source) {
  GlShader shader(type);
  // With a null length array GL reads the source up to its terminating zero. It copies the string
  // during this call, so the caller's text need only live until compile_shader returns.
  glShaderSource(shader.id, 1, &source, nullptr);
  glCompileShader(shader.id);
  GLint status = 0;
  glGetShaderiv(shader.id, GL_COMPILE_STATUS, &status);
  if (status != 0) return shader;
  throw std::runtime_error("compile failed [" + label + " " + stage_word(type) +
                           "]: " + info_log(shader.id, glGetShaderiv, glGetShaderInfoLog));
}

std::string get_program_info_log(GLuint program) {
  return info_log(program, glGetProgramiv, glGetProgramInfoLog);
}

GlProgram build_shader_program(const AssetStore& store, const std::string& name, const char* vs_name,
                               const char* fs_name) {
  const std::string vs_text = read_shader(store, vs_name != nullptr ? vs_name : name, "vert");
  const std::string fs_text = read_shader(store, fs_name != nullptr ? fs_name : name, "frag");
  // Both stages share one label; a compile failure tells them apart by the stage word added to the
  // message.
  GlShader vs = compile_shader(GL_VERTEX_SHADER, name, vs_text.c_str());
  GlShader fs = compile_shader(GL_FRAGMENT_SHADER, name, fs_text.c_str());
  GlProgram program = link_program(name, &vs, &fs);
  // link_program has already detached both stages, so the program no longer needs them.
  fs.reset();
  vs.reset();
  return program;
}

GlProgram build_compute_shader_program(const AssetStore& store, const std::string& name) {
  return build_single_stage(store, name, GL_COMPUTE_SHADER, "comp");
}

GlProgram build_vs_only_shader_program(const AssetStore& store, const std::string& name) {
  return build_single_stage(store, name, GL_VERTEX_SHADER, "vert");
}

GLint required_uniform(GLuint program, const std::string& program_label, const char* uniform) {
  // A null name becomes an empty C string, because appending a null pointer to the message below
  // would be undefined.
  const char* const what = uniform != nullptr ? uniform : "";
  const GLint location = glGetUniformLocation(program, what);
  // GL reports -1 for a name that is not an active uniform. Location 0 is valid, so only negative
  // values fail.
  if (location < 0) {
    throw std::runtime_error(std::string("required uniform '") + what +
                             "' missing or optimized out in program '" + program_label + "'");
  }
  return location;
}

}  // namespace zelvo
