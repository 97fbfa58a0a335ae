#!/usr/bin/env bash
# Sets up a fresh machine (packages, configure, build, game data) and runs
# every test: the main build under Xvfb, everything again under AddressSanitizer
# and UndefinedBehaviorSanitizer (built by clang), the Windows build under wine,
# and the fuzz targets for a bounded time.
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
export ZELVO_QA=1
"$ZELVO_ROOT/scripts/install-deps.sh"

status=0

# Each build makes only what its run executes: no benchmarks here. Line
# tables (-g1) name the place of a crash at a fifth less compile time than
# full debug information; the sanitizer build keeps it all.
echo "=== main build ==="
zelvo_configure_and_build "$ZELVO_ROOT/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZELVO_BUILD_BENCH=OFF \
  -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 -g1 -DNDEBUG" -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O2 -g1 -DNDEBUG"
echo "=== tests (Xvfb, Mesa llvmpipe) ==="
(cd "$ZELVO_ROOT/build" &&
  LIBGL_ALWAYS_SOFTWARE=1 zelvo_xvfb_run 1920x1080x24 \
    ctest --output-on-failure -j "$ZELVO_JOBS") || status=1

echo "=== sanitizer build (clang) ==="
# The game data is the main build's bake (the bakers' pieces are tested here).
# clang builds it, so every target also compiles with clang's warnings as
# errors, as with GCC's in the main and Windows builds.
zelvo_configure_and_build "$ZELVO_ROOT/build-asan" -DCMAKE_BUILD_TYPE=Debug \
  -DCMAKE_C_COMPILER=clang-14 -DCMAKE_CXX_COMPILER=clang++-14 \
  -DZELVO_GAME_ONLY=OFF -DZELVO_SANITIZE=ON -DZELVO_BUILD_BENCH=OFF \
  -DZELVO_HOST_BUILD_DIR="$ZELVO_ROOT/build"
echo "=== tests (sanitizers, Xvfb) ==="
# The platform's libraries (display connection, GL driver, SDL) keep some
# allocations until exit; their leaks are suppressed, never the project's.
# The game unloads the GL driver before the leak check, which hides its name
# from the suppressions, so the played session keeps it loaded (preloaded;
# the sanitizer then need not come first in the library list). Without the
# driver's file the played session is left out here.
# Four of the sixteen victory seeds: the main build plays them all.
dri_driver="$(find /usr/lib /usr/lib64 -path '*/dri/swrast_dri.so' 2>/dev/null | head -n 1 || true)"
asan_skip=()
if [ -z "$dri_driver" ]; then
  echo "no swrast_dri.so found: the played session is not run under the sanitizers"
  asan_skip=(-E e2e.play)
fi
(cd "$ZELVO_ROOT/build-asan" &&
  ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:verify_asan_link_order=0 UBSAN_OPTIONS=print_stacktrace=1 \
  LSAN_OPTIONS="suppressions=$ZELVO_ROOT/tests/lsan-platform.supp:print_suppressions=0" \
  ZELVO_E2E_PRELOAD="$dri_driver" \
  ZELVO_VICTORY_SEEDS=4 LIBGL_ALWAYS_SOFTWARE=1 zelvo_xvfb_run 1920x1080x24 \
    ctest --output-on-failure -j "$ZELVO_JOBS" "${asan_skip[@]}") || status=1

echo "=== Windows build (mingw-w64) ==="
# The game data comes from the main build's bake.
if ZELVO_HOST_BUILD="$ZELVO_ROOT/build" "$ZELVO_ROOT/scripts/build-windows.sh" --tests; then
  echo "=== Windows tests (wine, Xvfb, Mesa llvmpipe) ==="
  (cd "$ZELVO_ROOT/build-windows/cross" &&
    LIBGL_ALWAYS_SOFTWARE=1 zelvo_xvfb_run 1920x1080x24 \
      ctest --output-on-failure -j "$ZELVO_JOBS") || status=1
  echo "=== Windows played session (wine, Xvfb) ==="
  "$ZELVO_ROOT/tests/e2e/smoke_windows.sh" "$ZELVO_ROOT/build-windows/dist/zelvo.exe" \
    "$ZELVO_ROOT/build-windows/wineprefix" || status=1
else
  status=1
fi

if [ -x "$ZELVO_ROOT/scripts/fuzz.sh" ]; then
  echo "=== fuzz targets ==="
  "$ZELVO_ROOT/scripts/fuzz.sh" || status=1
fi

if [ "$status" -ne 0 ]; then
  echo "test.sh: FAILED"
else
  echo "test.sh: all test runs passed"
fi
exit "$status"
