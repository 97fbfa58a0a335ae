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
# The player's copy carries no symbols (a third of its size); the cross build
# folder keeps the full one for debugging.
x86_64-w64-mingw32-strip --strip-all -o "$out/dist/zelvo.exe" "$out/cross/zelvo.exe"
cp "$out/cross/zelvo.pak" "$out/dist/"

# A player's machine has only Windows' own DLLs: the C and C++ runtimes and
# SDL must be inside the executable. Every imported DLL must be one of these
# (or an api-ms-win-* API set); a name Windows does not ship stops the build.
windows_dlls=(
  advapi32 bcrypt cfgmgr32 comctl32 comdlg32 crypt32 dbghelp dwmapi gdi32 hid imm32 kernel32
  msvcrt ntdll ole32 oleaut32 opengl32 powrprof setupapi shcore shell32 shlwapi user32
  userenv uxtheme version winmm ws2_32 ucrtbase
)
foreign=""
while read -r dll; do
  [ -n "$dll" ] || continue
  name="$(printf '%s' "$dll" | tr '[:upper:]' '[:lower:]')"
  case "$name" in api-ms-win-*.dll) continue ;; esac
  known=0
  for w in "${windows_dlls[@]}"; do
    if [ "$name" = "$w.dll" ]; then known=1; break; fi
  done
  [ "$known" -eq 1 ] || foreign="$foreign $dll"
done < <(x86_64-w64-mingw32-objdump -p "$out/dist/zelvo.exe" | sed -n 's/^\s*DLL Name: //p')
if [ -n "$foreign" ]; then
  echo "build-windows: zelvo.exe needs DLLs that Windows lacks:$foreign" >&2
  exit 1
fi
echo "build-windows: $out/dist/ holds zelvo.exe and zelvo.pak"
