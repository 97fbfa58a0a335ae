#!/usr/bin/env bash
# A short played session of the Windows build under wine: starts zelvo.exe on
# a private X server, waits for frames on the title screen, starts a run,
# steers and fires for a few seconds, captures with F12 and quits through the
# window's close request (as a player's close button does). Then checks the
# exit status, the log and the captured frames, and that a copy of zelvo.exe
# without its pak stops with the fatal banner.
#
# Usage: smoke_windows.sh <zelvo.exe, with zelvo.pak beside it> <wine prefix>
# With ZELVO_E2E_KEEP set to a directory, the log and the captured frames are
# copied there.
set -euo pipefail

if [ "${1:-}" = "--inside" ]; then
  inside=1
  shift
else
  inside=0
fi
zelvo="$(realpath "$1")"
prefix="$(realpath -m "$2")"
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
wine_run="$here/../../scripts/wine-run.sh"

fail() {
  echo "smoke_windows: FAIL: $*" >&2
  if [ -n "${work:-}" ] && [ -f "$work/zelvo.log" ]; then
    echo "---- last lines of the game's log ----" >&2
    tail -n 40 "$work/zelvo.log" >&2
  fi
  exit 1
}
say() { echo "smoke_windows: [$(date +%T)] $*"; }

if [ "$inside" -eq 0 ]; then
  command -v xvfb-run >/dev/null || fail "xvfb-run is missing (scripts/install-deps.sh)"
  command -v xdotool >/dev/null || fail "xdotool is missing (scripts/install-deps.sh)"
  source "$here/session_work.sh"
  session_work_start smoke
  export ZELVO_RENDER_SIZE=320x180
  # The pak beside zelvo.exe, which the session checks, is the one it reads.
  unset ZELVO_ASSET_PAK
  status=0
  xvfb-run -a -s "-screen 0 1280x1024x24" "$here/smoke_windows.sh" --inside "$zelvo" "$prefix" || status=$?
  exit "$status"
fi

# ---- inside the private X server --------------------------------------------
work="$ZELVO_WORK"
log="$work/zelvo.log"
cd "$work"
"$wine_run" "$prefix" "$zelvo" >"$log" 2>&1 &
pid=$!

alive() { kill -0 "$pid" 2>/dev/null; }
died() {
  local code=0
  wait "$pid" 2>/dev/null || code=$?
  fail "$1 (exit status $code)"
}
stop_game() {
  if alive; then kill -TERM "$pid" 2>/dev/null || true; fi
  WINEPREFIX="$prefix" wineserver -k 2>/dev/null || true
}
trap stop_game EXIT
logged() { grep -c -F -- "$1" "$log" || true; }

# The window, then the first frame-rate title: frames are being drawn.
wid=""
for _ in $(seq 1 600); do
  alive || died "zelvo.exe exited during start-up"
  wid="$(xdotool search --name '^zelvo' 2>/dev/null | head -n 1 || true)"
  if [ -n "$wid" ] && xdotool getwindowname "$wid" 2>/dev/null | grep -q 'FPS'; then break; fi
  sleep 0.5
done
xdotool getwindowname "$wid" 2>/dev/null | grep -q 'FPS' || fail "no frames within five minutes"
say "title screen: $(xdotool getwindowname "$wid")"

# Keyboard input goes to the window under the pointer (no window manager).
xdotool mousemove --window "$wid" 640 240
key() { xdotool key --delay 80 "$@"; }
hold() {  # hold <seconds> <keys...>
  local seconds="$1"; shift
  xdotool keydown --delay 30 "$@"
  sleep "$seconds"
  xdotool keyup --delay 30 "$@"
}

# A run: steering and firing for a few seconds.
sleep 2
key space
hold 2 w space
hold 2 a space
key x
sleep 1
alive || died "zelvo.exe exited while playing"

# F12: the last frames as PNG files.
key F12
for _ in $(seq 1 240); do
  [ "$(logged "frame ring: wrote")" -gt 0 ] && break
  [ "$(logged "frame ring: nothing to save")" -gt 0 ] && break
  alive || died "zelvo.exe exited during the capture"
  sleep 0.5
done
[ "$(logged "F12: queued")" -gt 0 ] || fail "F12 was not seen"
sleep 3  # the rest of the capture's files are written in the same frame
# The log names them the Windows way (frames\capture_..._0.png).
mapfile -t files < <(sed -n 's/.*frame ring: wrote \([^ ]*\) .*/\1/p' "$log" | tr '\\' /)
[ "${#files[@]}" -gt 0 ] || fail "F12 wrote no frames"
say "captured: ${files[*]}"

# Quit through the window's close request.
python3 "$here/x11_close.py" "$wid" || fail "could not send the close request"
status=0
for _ in $(seq 1 120); do
  alive || break
  sleep 0.5
done
alive && fail "zelvo.exe did not quit within a minute of the close request"
wait "$pid" || status=$?
trap - EXIT
[ "$status" -eq 0 ] || fail "exit status $status"

# ---- checks -------------------------------------------------------------------
grep -q "zelvo stopped" "$log" || fail "\"zelvo stopped\" was not logged"
# SDL is linked in: the library it runs on is the one it was compiled from.
grep -q -E "runtime=([0-9.]+) compiled=\1([^0-9.]|$)" "$log" || fail "the SDL runtime and compiled versions differ or are not logged"
if grep -n -i -E "fatal|GLAD: ERROR|leaking GL name|\[error\]|\[critical\]" "$log"; then
  fail "error lines in the log"
fi
for f in "${files[@]}"; do
  [ -f "$work/$f" ] || fail "$f is missing"
  read -r w h colours _ < <(python3 "$here/png_probe.py" "$work/$f") || fail "unreadable PNG $f"
  [ "$colours" -ge 16 ] || fail "$f is (nearly) one flat colour ($colours colours)"
  say "$f: ${w}x${h}, $colours colours"
done

# The game data is found beside the executable: a copy of zelvo.exe alone in
# another folder has none, and stops with the fatal banner and exit status 1.
mkdir -p "$work/alone"
cp "$zelvo" "$work/alone/zelvo.exe"
status=0
(cd "$work/alone" && timeout 120 "$wine_run" "$prefix" "$work/alone/zelvo.exe" >"$work/alone.log" 2>&1) ||
  status=$?
[ "$status" -eq 1 ] || { cat "$work/alone.log" >&2; fail "zelvo.exe without its pak: exit status $status, expected 1"; }
grep -q "=== zelvo fatal error ===" "$work/alone.log" || { cat "$work/alone.log" >&2; fail "no fatal banner without the pak"; }
grep -q -E "required asset missing|asset not found" "$work/alone.log" ||
  { cat "$work/alone.log" >&2; fail "the fatal report does not name the missing asset"; }
say "without its pak: exit status 1 and the fatal banner"
say "passed"
