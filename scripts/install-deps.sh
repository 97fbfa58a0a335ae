#!/usr/bin/env bash
# Installs every Debian package that building, running and testing zelvo needs;
# with --windows also the cross compiler and wine for the Windows build.
# Idempotent: does nothing when everything is already present.
set -euo pipefail

packages=(
  build-essential g++ cmake ninja-build pkg-config git
  # clang builds the sanitizer and fuzz builds; llvm-14 symbolizes their reports.
  clang libclang-rt-14-dev llvm-14
  libspdlog-dev libfmt-dev libglm-dev libstb-dev
  # SDL3 is built from third_party/ against the headers of what it loads at
  # run time (X11, Wayland, GL/EGL); it carries its own Wayland protocol files.
  libx11-dev libxext-dev libxrandr-dev libxcursor-dev libxi-dev libxfixes-dev libxss-dev libxtst-dev
  libwayland-dev libxkbcommon-dev libdecor-0-dev libegl-dev
  python3 python3-glad
  fonts-jetbrains-mono
  googletest libgtest-dev libgmock-dev libbenchmark-dev
  xvfb xauth xdotool libgl1-mesa-dri libglx-mesa0 libegl-mesa0 libgl-dev mesa-utils
)
if [ "${1:-}" = "--windows" ]; then
  # mingw-w64 with posix threads (std::thread, std::mutex), and wine to run
  # the Windows tests; the locale sources let wine run in another language.
  packages+=(g++-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64 wine64 wine locales)
fi

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then
  sudo_cmd=(sudo)
fi

echo "install-deps: installing ${missing[*]}"
"${sudo_cmd[@]}" apt-get update
DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y --no-install-recommends "${missing[@]}"
