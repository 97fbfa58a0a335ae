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
