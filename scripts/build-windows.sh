#!/usr/bin/env bash
# Builds zelvo for Windows x86-64 on a Debian 12 machine: installs the cross
# compiler, bakes the game data with the host's baker, cross-compiles with
# mingw-w64 and leaves build-windows/dist/ holding zelvo.exe and zelvo.pak.
#   --tests            also build the Windows test programs (scripts/test.sh
#                      runs them under wine, then a played session)
#   ZELVO_HOST_BUILD   a host build folder that has baked zelvo.pak already
#                      (default: build-windows/host, which bakes only)
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
"$ZELVO_ROOT/scripts/install-deps.sh" --windows

tests=OFF
if [ "${1:-}" = "--tests" ]; then tests=ON; fi
out="$ZELVO_ROOT/build-windows"

host="${ZELVO_HOST_BUILD:-}"
if [ -z "$host" ]; then
  host="$out/host"
  echo "=== game data (host bakers) ==="
  cmake -S "$ZELVO_ROOT" -B "$host" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DZELVO_BUILD_TESTS=OFF -DZELVO_BUILD_BENCH=OFF
  cmake --build "$host" -j "$ZELVO_JOBS" --target zelvo_game_data
fi

echo "=== Windows build (mingw-w64) ==="
# -O2 as on the host (GCC 12's -O3 raises false warnings, which fail the build).
zelvo_configure_and_build "$out/cross" \
  -DCMAKE_TOOLCHAIN_FILE="$ZELVO_ROOT/cmake/mingw-w64-x86_64.cmake" \
  -DCMAKE_BUILD_TYPE=Release -DCMAKE_C_FLAGS_RELEASE="-O2 -DNDEBUG" -DCMAKE_CXX_FLAGS_RELEASE="-O2 -DNDEBUG" \
  -DZELVO_BUILD_TESTS="$tests" -DZELVO_BUILD_BENCH=OFF -DZELVO_HOST_BUILD_DIR="$host" \
  -DCMAKE_CROSSCOMPILING_EMULATOR="$ZELVO_ROOT/scripts/wine-run.sh;$out/wineprefix"

mkdir -p "$out/dist"
cp "$out/cross/zelvo.exe" "$out/cross/zelvo.pak" "$out/dist/"

# A player's machine has only Windows' own DLLs: the C and C++ runtimes and
# SDL must be inside the executable.
foreign="$(x86_64-w64-mingw32-objdump -p "$out/dist/zelvo.exe" | sed -n 's/^\s*DLL Name: //p' |
  grep -i -E '^(lib|sdl)' || true)"
if [ -n "$foreign" ]; then
  echo "build-windows: zelvo.exe needs DLLs that Windows lacks: $foreign" >&2
  exit 1
fi
echo "build-windows: $out/dist/ holds zelvo.exe and zelvo.pak"
