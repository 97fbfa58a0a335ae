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
# A player's machine has only Windows' own DLLs; an executable that needs any
# other never reaches dist/. The player's copy carries no symbols (a third of
# its size); the cross build folder keeps the full one for debugging.
rm -f "$out/dist/zelvo.exe"
staged="$out/staged/zelvo.exe"
mkdir -p "$out/staged"
rm -f "$staged"
x86_64-w64-mingw32-strip --strip-all -o "$staged" "$out/cross/zelvo.exe"
"$ZELVO_ROOT/scripts/check-windows-imports.sh" "$staged" || { rm -f "$staged"; exit 1; }
mv "$staged" "$out/dist/zelvo.exe"
cp "$out/cross/zelvo.pak" "$out/dist/"
echo "build-windows: $out/dist/ holds zelvo.exe and zelvo.pak"
