#pragma once
// <windows.h> as the program takes it: without the min and max macros, which
// break std::min and std::max, and without the parts it never calls. Only
// for Windows builds.

#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
