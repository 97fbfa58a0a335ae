#!/usr/bin/env bash
# Plays the real game the way a player would: starts zelvo on a private X
# server, drives it with xdotool (title screen, Space to start, steering,
# firing, a bomb, F12, a resize to 4:3, F12 again, Escape twice, play on
# until a run ends with a score, F12 on the end screen) and quits with
# SIGTERM. Then checks the exit status, the log, the captured frames and the
# best-score file.
#
# Software GL is slow and a shared machine slower still, so the picture is
# small (ZELVO_RENDER_SIZE, a 320 x 180 window) and every step waits on what
# the game logs or on the clock with generous bounds, never on a frame count.
#
# Usage: play_e2e.sh <path to zelvo>
# With ZELVO_E2E_KEEP set to a directory, the log and the captured frames are
# copied there (to look at what the player saw). ZELVO_E2E_PRELOAD lists
# libraries to preload into the game (see below).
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
session=play_e2e
source "$here/session_play.sh"

# Window sizes: the first one 16:9 like the picture, then a 4:3 one whose
# letterbox leaves (240 - 180) / 2 = 30 black rows above and below.
width=320
height=180
box_width=320
box_height=240
bar_rows=30

if [ "$inside" -eq 0 ]; then
  command -v xvfb-run >/dev/null || fail "xvfb-run is missing (scripts/install-deps.sh)"
  command -v xdotool >/dev/null || fail "xdotool is missing (scripts/install-deps.sh)"
  command -v python3 >/dev/null || fail "python3 is missing"
  source "$here/session_work.sh"
  session_work_start play
  export ZELVO_RENDER_SIZE="${width}x${height}"
  status=0
  zelvo_xvfb_run 1280x1024x24 "$here/play_e2e.sh" --inside "$zelvo" || status=$?
  exit "$status"
fi

# ---- inside the private X server --------------------------------------------
work="$ZELVO_WORK"
log="$work/zelvo.log"
cd "$work"
# ZELVO_E2E_PRELOAD: libraries kept loaded in the game only (the sanitizer run
# pins the GL driver, whose leaks at exit are then still told by its name).
if [ -n "${ZELVO_E2E_PRELOAD:-}" ]; then
  LD_PRELOAD="$ZELVO_E2E_PRELOAD${LD_PRELOAD:+:$LD_PRELOAD}" "$zelvo" >"$log" 2>&1 &
else
  "$zelvo" >"$log" 2>&1 &
fi
pid=$!
trap stop_game EXIT

wait_for_frames zelvo
grep -q "render size: ${width}x${height}" "$log" || fail "the render size was not taken from ZELVO_RENDER_SIZE"
say "first frames: $(xdotool getwindowname "$wid")"

xdotool windowsize "$wid" "$width" "$height"
# Keyboard input goes to the window under the pointer (no window manager).
xdotool mousemove --window "$wid" $((width / 2)) $((height / 3))

# F12 saves the last five frames; right after a resize the ring holds fewer
# (it starts over at the new size), so a short or wrongly sized capture is
# dropped and taken again a little later. The accepted files go to `shot`.
shot=()
full_capture() {  # full_capture <label> <width> <height>
  local label="$1" w="$2" h="$3" tries f ok
  for tries in $(seq 1 30); do
    alive || died "zelvo exited before the $label capture"
    sleep 1.2  # a new second gives the capture its own file names
    capture "$label"
    ok=1
    [ "${#files[@]}" -eq 5 ] || ok=0
    for f in "${files[@]}"; do
      grep -q -F "wrote $f (${w}x${h})" "$log" || ok=0
    done
    if [ "$ok" -eq 1 ]; then
      shot=("${files[@]}")
      say "$label capture: ${files[*]}"
      return 0
    fi
    say "$label capture try $tries: ${#files[@]} frames, retaking"
    for f in "${files[@]}"; do rm -f "$work/$f"; done
    sleep 2
  done
  fail "no full $label capture of five ${w}x${h} frames"
}

# Title screen, then a run: steering, firing, bombs.
sleep 2
key space
started_overs=0  # "game over" lines logged before the current run began
hold 2 w space
hold 2 a Control_L
key x
hold 2 d space
hold 2 s space
xdotool mousemove --window "$wid" $((width * 3 / 4)) $((height / 4))
key x
xdotool mousemove --window "$wid" $((width / 2)) $((height / 3))

# Two hits end a run, and a player who cannot see the frames is hit soon: a
# run already lost is followed by a fresh one, so the capture shows play.
if [ "$(logged "game over")" -gt "$started_overs" ]; then
  say "the first run is already over; R starts another"
  sleep "$(span 4)"  # R acts on the end screen, 1.8 game seconds after the loss
  key r
  started_overs="$(logged "game over")"
  sleep 2
fi

# F12 while playing.
full_capture "first" "$width" "$height"
first=("${shot[@]}")

# A 4:3 window letterboxes the 16:9 picture.
xdotool windowsize "$wid" "$box_width" "$box_height"
xdotool mousemove --window "$wid" $((box_width / 2)) $((box_height / 3))
sleep 3
full_capture "letterboxed" "$box_width" "$box_height"
boxed=("${shot[@]}")

# The developer panel opens and closes (pausing and resuming the world).
paused="$(logged "world paused")"
running="$(logged "world running")"
key Escape
sleep 1
key Escape
for _ in $(seq 1 240); do
  [ "$(logged "world running")" -gt "$running" ] && break
  sleep 0.5
done
[ "$(logged "world paused")" -gt "$paused" ] || fail "Escape did not pause the world"
[ "$(logged "world running")" -gt "$running" ] || fail "the second Escape did not resume the world"

# Play on under fire until a run ends on the end screen with a score saved.
best="$work/data/zelvo/best"
play_until_scored "$best" "$box_width" "$box_height" "$started_overs"
say "best file holds $(cat "$best")"

# The end screen, captured as well.
full_capture "end screen" "$box_width" "$box_height"
ended=("${shot[@]}")

# A clean quit.
kill -TERM "$pid"
status=0
wait "$pid" || status=$?
trap - EXIT
[ "$status" -eq 0 ] || fail "exit status $status"

# ---- checks -------------------------------------------------------------------
grep -q "zelvo stopped" "$log" || fail "\"zelvo stopped\" was not logged"
if grep -n -i -E "fatal|GLAD: ERROR|leaking GL name|\[error\]|\[critical\]" "$log"; then
  fail "error lines in the log"
fi
grep -q "game over" "$log" || fail "no run ended in \"game over\""

check_frame() {  # check_frame <file> <width> <height> <black rows expected at top and bottom>
  local w h colours top bottom
  [ -f "$work/$1" ] || fail "$1 is missing"
  read -r w h colours top bottom < <(python3 "$probe" "$work/$1") || fail "unreadable PNG $1"
  [ "$w" = "$2" ] && [ "$h" = "$3" ] || fail "$1 is ${w}x${h}, the window was ${2}x${3}"
  [ "$colours" -ge 16 ] || fail "$1 is (nearly) one flat colour ($colours colours)"
  if [ "$4" -gt 0 ]; then
    [ "$top" -ge $(($4 - 2)) ] && [ "$top" -le $(($4 + 2)) ] || fail "$1: $top black rows at the top, expected $4"
    [ "$bottom" -ge $(($4 - 2)) ] && [ "$bottom" -le $(($4 + 2)) ] || fail "$1: $bottom black rows at the bottom, expected $4"
  fi
}
for f in "${first[@]}"; do check_frame "$f" "$width" "$height" 0; done
for f in "${boxed[@]}" "${ended[@]}"; do check_frame "$f" "$box_width" "$box_height" "$bar_rows"; done

content="$(cat "$best")"
printf '%s\n' "$content" | grep -qxE '[1-9][0-9]*' || fail "best file holds \"$content\""
[ "$(wc -c <"$best")" -eq $(( ${#content} + 1 )) ] || fail "best file is not one number and a newline"
say "passed (best score $content)"
