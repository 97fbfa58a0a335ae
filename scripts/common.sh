# Shared by the scripts in this folder: paths and the build steps.
set -euo pipefail
ZELVO_ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
ZELVO_JOBS="${ZELVO_JOBS:-$(nproc)}"
export ZELVO_QA="${ZELVO_QA:-}"

zelvo_configure_and_build() {
  # $1 build dir, rest: extra cmake arguments
  local dir="$1"; shift
  cmake -S "$ZELVO_ROOT" -B "$dir" -G Ninja "$@"
  cmake --build "$dir" -j "$ZELVO_JOBS"
}

# Runs a command on a private X server (Mesa llvmpipe gives it GL 4.5 core):
# zelvo_xvfb_run <screen WxHxDepth> <command...>. Xvfb resets itself whenever
# its last client leaves, and a client that connects during the reset fails
# ("No available video device"); ctest starts and ends GL test programs one
# after another on one server, and the played sessions' xdotool calls come
# and go, so these servers never reset.
zelvo_xvfb_run() {
  local screen="$1"; shift
  xvfb-run -a -s "-screen 0 $screen -noreset" "$@"
}
