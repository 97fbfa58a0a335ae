#pragma once
// The project's GL header: the generated loader with its checking wrappers.
#include <glad/gl.h>
