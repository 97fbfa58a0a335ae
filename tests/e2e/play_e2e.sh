#!/usr/bin/env bash
# Plays the real game the way a player would: starts zelvo on a private X
# server, drives it with xdotool (title screen, Space to start, steering,
# firing, a bomb, F12, a resize to 4:3, F12 again, Escape twice, play on
# until the run is lost, F12 on the end screen) and quits with SIGTERM. Then checks the exit status,
# the log, the captured frames and the best-score file.
#
# Usage: play_e2e.sh <path to zelvo>
# With ZELVO_E2E_KEEP set to a directory, the log and the captured frames are
# copied there (to look at what the player saw).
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
  keep() {
    if [ -n "${ZELVO_E2E_KEEP:-}" ]; then
      mkdir -p "$ZELVO_E2E_KEEP"
      cp -r "$work/frames" "$work/zelvo.log" "$ZELVO_E2E_KEEP/" 2>/dev/null || true
    fi
    rm -rf "$work"
  }
  trap keep EXIT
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
# Waits long enough for `n` more frames at the rate the title shows (software
# GL on a busy machine may draw only a frame or two a second).
wait_frames() {
  local fps
  fps="$(xdotool getwindowname "$wid" 2>/dev/null | sed -n 's/.*FPS \([0-9.]*\).*/\1/p')"
  python3 -c "import sys, time; f = float(sys.argv[1] or 0); time.sleep(min(90.0, 1.0 + $1 / max(f, 0.2)))" "${fps:-0}"
}
captures() { find "$work/frames" -name 'capture_*.png' 2>/dev/null | sort; }
wait_captures() {  # wait_captures <count>
  for _ in $(seq 1 120); do
    [ "$(captures | wc -l)" -ge "$1" ] && return 0
    sleep 0.5
  done
  fail "expected $1 capture files, found $(captures | wc -l)"
}

# Held keys are read from the polled keyboard once a frame, so they are held
# for whole frames (`press` covers at least `n` frames at the current rate).
press() {  # press <frames> <keys...>
  local frames="$1"; shift
  xdotool keydown --delay 30 "$@"
  wait_frames "$frames"
  xdotool keyup --delay 30 "$@"
}

# Title screen, then a run: steering, firing, bombs.
wait_frames 2
key space
wait_frames 2
press 3 w space
press 3 a Control_L
press 2 x
press 3 d space
press 3 s space
xdotool mousemove --window "$wid" 900 200
press 2 x
xdotool mousemove --window "$wid" 640 300

# F12 while playing: five frames at the window's size.
wait_frames 6
key F12
wait_captures 5
mapfile -t first < <(captures)
sleep 1.2  # a new second gives the next capture its own names

# A 4:3 window letterboxes the 16:9 picture.
xdotool windowsize "$wid" 1024 768
wait_frames 7  # the ring starts over at the new size
xdotool mousemove --window "$wid" 512 400
key F12
wait_captures 10

# The developer panel opens and closes (pausing and resuming the world).
key Escape
sleep 1
key Escape
sleep 1

# Play on under heavy fire until the run is lost and the end screen shows.
key 4 4 5
best="$work/data/zelvo/best"
for _ in $(seq 1 120); do
  alive || fail "zelvo exited while playing"
  [ -f "$best" ] && break
  press 2 space a
  press 1 x
done
[ -f "$best" ] || { grep -q "game over" "$work/zelvo.log" && fail "the run ended but no best score was saved"; fail "the run did not end"; }

# The end screen, captured as well.
sleep 1.2
wait_frames 6
key F12
wait_captures 15
mapfile -t everything < <(captures)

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
later=()
for f in "${everything[@]}"; do
  case " ${first[*]} " in *" $f "*) ;; *) later+=("$f") ;; esac
done
[ "${#later[@]}" -eq 10 ] || fail "captures after the resize: ${#later[@]} files, expected 10"
for f in "${later[@]}"; do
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
