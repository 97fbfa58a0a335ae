#pragma once

#include "profile/profile.h"

namespace zelvo::test {

// Profiling on for one test's lifetime, whatever ZELVO_PROFILE says.
class ScopedProfiling {
 public:
  ScopedProfiling() { profile::detail::g_profiling_override = true; }
  ~ScopedProfiling() { profile::detail::g_profiling_override.reset(); }
  ScopedProfiling(const ScopedProfiling&) = delete;
  ScopedProfiling& operator=(const ScopedProfiling&) = delete;
};

}  // namespace zelvo::test
