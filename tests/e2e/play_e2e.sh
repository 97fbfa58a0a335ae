#!/usr/bin/env bash
# Plays the real game the way a player would: starts zelvo on a private X
# server, drives it with xdotool (title screen, Space to start, steering,
# firing, a bomb, F12, a resize to 4:3, F12 again, Escape twice, then play on
# until the run is lost) and quits with SIGTERM. Then checks the exit status,
# the log, the captured frames and the best-score file.
#
# Usage: play_e2e.sh <path to zelvo>
set -euo pipefail

if [ "${1:-}" = "--inside" ]; then
  inside=1
  shift
else
  inside=0
fi
zelvo="$(realpath "$1")"
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
probe="$here/png_probe.py"

fail() {
  echo "play_e2e: FAIL: $*" >&2
  if [ -n "${work:-}" ] && [ -f "$work/zelvo.log" ]; then
    echo "---- last lines of the game's log ----" >&2
    tail -n 40 "$work/zelvo.log" >&2
  fi
  exit 1
}

if [ "$inside" -eq 0 ]; then
  command -v xvfb-run >/dev/null || fail "xvfb-run is missing (scripts/install-deps.sh)"
  command -v xdotool >/dev/null || fail "xdotool is missing (scripts/install-deps.sh)"
  work="$(mktemp -d "${TMPDIR:-/tmp}/zelvo-play-XXXXXX")"
  trap 'rm -rf "$work"' EXIT
  export ZELVO_QA=1 LIBGL_ALWAYS_SOFTWARE=1 XDG_DATA_HOME="$work/data" ZELVO_WORK="$work"
  unset ZELVO_DEV_UI ZELVO_FORCE_FORWARD ZELVO_FORCE_BOOST ZELVO_SHADOW_DEBUG
  xvfb-run -a -s "-screen 0 1920x1080x24" "$here/play_e2e.sh" --inside "$zelvo"
  exit $?
fi

# ---- inside the private X server --------------------------------------------
work="$ZELVO_WORK"
cd "$work"
"$zelvo" >"$work/zelvo.log" 2>&1 &
pid=$!

alive() { kill -0 "$pid" 2>/dev/null; }
stop_game() {
  if alive; then kill -TERM "$pid" 2>/dev/null || true; fi
}
trap stop_game EXIT

# The window, then the first frame-rate title: frames are being drawn.
wid=""
for _ in $(seq 1 240); do
  alive || fail "zelvo exited during start-up"
  wid="$(xdotool search --name '^zelvo' 2>/dev/null | head -n 1 || true)"
  if [ -n "$wid" ] && xdotool getwindowname "$wid" 2>/dev/null | grep -q 'FPS'; then break; fi
  sleep 0.5
done
xdotool getwindowname "$wid" 2>/dev/null | grep -q 'FPS' || fail "no frames within two minutes"

# Keyboard input goes to the window under the pointer (no window manager).
xdotool mousemove --window "$wid" 640 300
sleep 1

key() { xdotool key --delay 80 "$@"; }
hold() {  # hold <seconds> <keys...>
  local seconds="$1"; shift
  xdotool keydown --delay 30 "$@"
  sleep "$seconds"
  xdotool keyup --delay 30 "$@"
}
captures() { find "$work/frames" -name 'capture_*.png' 2>/dev/null | sort; }
wait_captures() {  # wait_captures <count>
  for _ in $(seq 1 120); do
    [ "$(captures | wc -l)" -ge "$1" ] && return 0
    sleep 0.5
  done
  fail "expected $1 capture files, found $(captures | wc -l)"
}

# Title screen, then a run: steering, firing, a bomb.
sleep 1
key space
sleep 1
hold 2 w space
hold 1.5 a Control_L
hold 1.5 d space
key x
hold 2 s space
xdotool mousemove --window "$wid" 900 200 click 1
hold 1 space

# F12 while playing: five frames at the window's size.
key F12
wait_captures 5
mapfile -t first < <(captures)
sleep 1.2  # a new second gives the next capture its own names

# A 4:3 window letterboxes the 16:9 picture.
xdotool windowsize "$wid" 1024 768
sleep 2
xdotool mousemove --window "$wid" 512 400
key F12
wait_captures 10
mapfile -t all < <(captures)

# The developer panel opens and closes (pausing and resuming the world).
key Escape
sleep 1
key Escape
sleep 1

# Play on under heavy fire until the run is lost and the end screen shows.
key 1 4 4 4 5
best="$work/data/zelvo/best"
for _ in $(seq 1 240); do
  alive || fail "zelvo exited while playing"
  [ -f "$best" ] && break
  xdotool keydown space
  sleep 0.5
  xdotool keyup space
done
[ -f "$best" ] || { grep -q "game over" "$work/zelvo.log" && fail "the run ended but no best score was saved"; fail "the run did not end within two minutes"; }
sleep 1

# A clean quit.
kill -TERM "$pid"
status=0
wait "$pid" || status=$?
trap - EXIT
[ "$status" -eq 0 ] || fail "exit status $status"

# ---- checks -------------------------------------------------------------------
log="$work/zelvo.log"
grep -q "zelvo stopped" "$log" || fail "\"zelvo stopped\" was not logged"
if grep -n -i -E "fatal|GLAD: ERROR|leaking GL name|\[error\]|\[critical\]" "$log"; then
  fail "error lines in the log"
fi
grep -q "game over" "$log" || fail "the run did not end in \"game over\""

[ "${#first[@]}" -eq 5 ] || fail "first capture: ${#first[@]} files"
for f in "${first[@]}"; do
  read -r w h colours top bottom < <(python3 "$probe" "$f") || fail "unreadable PNG $f"
  [ "$w" = 1280 ] && [ "$h" = 720 ] || fail "$f is ${w}x${h}, the window was 1280x720"
  [ "$colours" -ge 16 ] || fail "$f is (nearly) one flat colour ($colours colours)"
done
second=()
for f in "${all[@]}"; do
  case " ${first[*]} " in *" $f "*) ;; *) second+=("$f") ;; esac
done
[ "${#second[@]}" -eq 5 ] || fail "second capture: ${#second[@]} files"
for f in "${second[@]}"; do
  read -r w h colours top bottom < <(python3 "$probe" "$f") || fail "unreadable PNG $f"
  [ "$w" = 1024 ] && [ "$h" = 768 ] || fail "$f is ${w}x${h}, the window was 1024x768"
  [ "$colours" -ge 16 ] || fail "$f is (nearly) one flat colour ($colours colours)"
  # 1024 x 576 picture centred in 1024 x 768: 96 black rows above and below.
  [ "$top" -ge 90 ] && [ "$top" -le 100 ] || fail "$f: $top black rows at the top, expected 96"
  [ "$bottom" -ge 90 ] && [ "$bottom" -le 100 ] || fail "$f: $bottom black rows at the bottom, expected 96"
done

content="$(cat "$best")"
printf '%s\n' "$content" | grep -qxE '[1-9][0-9]*' || fail "best file holds \"$content\""
[ "$(wc -c <"$best")" -eq $(( ${#content} + 1 )) ] || fail "best file is not one number and a newline"
echo "play_e2e: passed (best score $content)"
