#pragma once
// GL programs from the pak's scrambled shader assets: compile, link, and look
// up the uniforms a program must have. Every failure throws
// std::runtime_error with the program's label and the driver's log.

#include <string>

#include "assets_io/asset_store.h"
#include "render/gl.h"
#include "render/gl_objects.h"

namespace zelvo {

// Compiles one stage. `label` names the program being built, for the
// failure message "compile failed [<label> <stage>]: <log>".
GlShader compile_shader(GLenum type, const std::string& label, const char* source);

// The program's info log (empty when it has none).
std::string get_program_info_log(GLuint program);

// Links shader.<vs_name>.vert with shader.<fs_name>.frag; a null override
// means `name`. Both stages are read before anything is compiled, and both
// compile under the label `name`.
GlProgram build_shader_program(const AssetStore& store, const std::string& name,
                               const char* vs_name = nullptr, const char* fs_name = nullptr);

// Links shader.<name>.comp alone.
GlProgram build_compute_shader_program(const AssetStore& store, const std::string& name);

// Links shader.<name>.vert alone (depth-only shadow casters).
GlProgram build_vs_only_shader_program(const AssetStore& store, const std::string& name);

// The location of `uniform` in `program`. A uniform the compiler removed
// because it does not affect the output is as missing as a misspelt one.
GLint required_uniform(GLuint program, const std::string& program_label, const char* uniform);

}  // namespace zelvo
