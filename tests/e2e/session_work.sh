# Sourced by the played sessions (play_e2e.sh, smoke_windows.sh) outside their
# private X server: a work folder of their own, which holds the game's log,
# its captures and its best file, and the environment the game starts in.
# At exit the log and the frames are copied to ZELVO_E2E_KEEP when that is
# set (to look at what the player saw) and the folder is removed.
# zelvo_xvfb_run, from scripts/common.sh, starts their X server.

source "$(dirname "${BASH_SOURCE[0]}")/../../scripts/common.sh"

# session_work_start <name>: sets `work` and exports the game's environment.
session_work_start() {
  work="$(mktemp -d "${TMPDIR:-/tmp}/zelvo-$1-XXXXXX")"
  trap session_work_keep EXIT
  export ZELVO_QA=1 LIBGL_ALWAYS_SOFTWARE=1 XDG_DATA_HOME="$work/data" ZELVO_WORK="$work"
  unset ZELVO_DEV_UI ZELVO_FORCE_FORWARD ZELVO_FORCE_BOOST ZELVO_SHADOW_DEBUG ZELVO_PROFILE
}

session_work_keep() {
  if [ -n "${ZELVO_E2E_KEEP:-}" ]; then
    mkdir -p "$ZELVO_E2E_KEEP"
    cp -r "$work/frames" "$work/zelvo.log" "$ZELVO_E2E_KEEP/" 2>/dev/null || true
  fi
  rm -rf "$work"
}
