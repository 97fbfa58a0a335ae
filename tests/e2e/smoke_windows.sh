#!/usr/bin/env bash
# A played session of the Windows build under wine, the way a new player
# meets it: zelvo.exe and zelvo.pak copied into a folder whose name holds
# letters beyond ASCII, started from another working directory, with the best
# score kept under a data folder named the same way. On a private X server it
# waits for frames on the title screen, starts a run, steers and fires,
# captures with F12, plays on until a run ends with a score, and quits through
# the window's close request (as a player's close button does). Then it checks
# the exit status, the log (the pak beside the executable was loaded), the
# captured frames and the best file; starts the game again and checks that the
# title screen shows that best score; and checks that a copy of zelvo.exe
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

session=smoke_windows
source "$here/session_play.sh"

if [ "$inside" -eq 0 ]; then
  command -v xvfb-run >/dev/null || fail "xvfb-run is missing (scripts/install-deps.sh)"
  command -v xdotool >/dev/null || fail "xdotool is missing (scripts/install-deps.sh)"
  source "$here/session_work.sh"
  session_work_start smoke
  export ZELVO_RENDER_SIZE=320x180
  export XDG_DATA_HOME="$work/数据 Данные"
  # The pak beside zelvo.exe, which the session checks, is the one it reads.
  unset ZELVO_ASSET_PAK
  status=0
  zelvo_xvfb_run 1280x1024x24 "$here/smoke_windows.sh" --inside "$zelvo" "$prefix" || status=$?
  exit "$status"
fi

# ---- inside the private X server --------------------------------------------
work="$ZELVO_WORK"
game_dir="$work/Mein Spiel ñ 游戏 Игра"
mkdir -p "$game_dir"
cp "$zelvo" "$(dirname "$zelvo")/zelvo.pak" "$game_dir/"
best="$XDG_DATA_HOME/zelvo/best"
# The working directory holds no pak: the game must find the one beside it.
cd "$work"

# Wine's own processes go with the game.
trap 'stop_game; WINEPREFIX="$prefix" wineserver -k 2>/dev/null || true' EXIT

# start_game <log file>: starts zelvo.exe from its folder and waits for the
# window's first frame-rate title, which says frames are being drawn.
start_game() {
  log="$1"
  "$wine_run" "$prefix" "$game_dir/zelvo.exe" >"$log" 2>&1 &
  pid=$!
  wait_for_frames zelvo.exe
  # Keyboard input goes to the window under the pointer (no window manager).
  xdotool mousemove --window "$wid" 640 240
}

# quit_game: the window's close request, then exit status 0 within a minute.
quit_game() {
  python3 "$here/x11_close.py" "$wid" || fail "could not send the close request"
  local status=0
  for _ in $(seq 1 120); do
    alive || break
    sleep 0.5
  done
  alive && fail "zelvo.exe did not quit within a minute of the close request"
  wait "$pid" || status=$?
  pid=""
  [ "$status" -eq 0 ] || fail "exit status $status"
  grep -q "zelvo stopped" "$log" || fail "\"zelvo stopped\" was not logged"
}

# windows_capture <label>: F12 (see capture); fails when it wrote no frames.
windows_capture() {
  capture "$1"
  [ "${#files[@]}" -gt 0 ] || fail "F12 wrote no frames ($1)"
}

# title_best_chars: the title screen's "best <score>" line measured in
# characters on the newest frame of a capture. Drawn on a bare sky from the
# ship-eye camera, the text stands alone; the same keys bring the view back.
title_toggles=(e c g h k v)
title_best_chars() {
  local views
  views="$(logged "view: ")"
  key "${title_toggles[@]}"
  for _ in $(seq 1 120); do
    [ "$(logged "view: ")" -gt "$views" ] && break
    sleep 0.5
  done
  sleep "$(span 3)"  # the capture's five frames all show the bare sky
  windows_capture "title"
  chars="$(python3 "$here/title_best.py" "$work/${files[-1]}")"
  key "${title_toggles[@]}"
}
# expect_best_shown <score> <chars measured>
expect_best_shown() {
  local text="best $1"
  python3 -c "import sys; sys.exit(0 if abs(float(sys.argv[1]) - int(sys.argv[2])) <= 0.5 else 1)" \
      "$2" "${#text}" 2>/dev/null || fail "the title screen shows no \"$text\" (its best line is $2 characters wide)"
  say "the title screen shows \"$text\""
}

# ---- the first start: title, a run until it ends with a score ----------------
start_game "$work/zelvo.log"
say "title screen: $(xdotool getwindowname "$wid")"
sleep 2
title_best_chars
expect_best_shown 0 "$chars"

# A run: steering and firing, a bomb, F12 while playing.
key space
hold 2 w space
hold 2 a space
key x
sleep 1
alive || died "zelvo.exe exited while playing"
windows_capture "playing"
played=("${files[@]}")
say "captured: ${played[*]}"

# Play on under fire until a run ends on the end screen with a score saved.
play_until_scored "$best" 1280 720 0
quit_game

# ---- checks -------------------------------------------------------------------
# SDL is linked in: the library it runs on is the one it was compiled from.
grep -q -E "runtime=([0-9.]+) compiled=\1([^0-9.]|$)" "$log" || fail "the SDL runtime and compiled versions differ or are not logged"
if grep -n -i -E "fatal|GLAD: ERROR|leaking GL name|\[error\]|\[critical\]|\[warning\] best_io" "$log"; then
  fail "error lines in the log"
fi
# The pak beside the executable was loaded, and the log names its folder in
# UTF-8 as it is.
grep -F "asset: loaded" "$log" | grep -F "\\Mein Spiel ñ 游戏 Игра\\zelvo.pak" >/dev/null ||
  fail "the pak beside zelvo.exe was not loaded (or its folder is misnamed in the log)"
for f in "${played[@]}"; do
  [ -f "$work/$f" ] || fail "$f is missing"
  read -r w h colours _ < <(python3 "$here/png_probe.py" "$work/$f") || fail "unreadable PNG $f"
  [ "$colours" -ge 16 ] || fail "$f is (nearly) one flat colour ($colours colours)"
  say "$f: ${w}x${h}, $colours colours"
done
# One number and a text-mode newline, in the data folder the environment names.
[ -f "$best" ] || fail "no best file at $best"
score="$(tr -d '\r\n' <"$best")"
printf '%s\n' "$score" | grep -qxE '[1-9][0-9]*' || fail "best file holds \"$(cat "$best")\""
[ "$(cat "$best")" = "$(printf '%s\r\n' "$score")" ] || fail "best file is not one number and CR LF"
say "best file holds $score"

# ---- the next start reads it ----------------------------------------------------
start_game "$work/zelvo-2.log"
sleep 2
title_best_chars
expect_best_shown "$score" "$chars"
quit_game
[ "$(cat "$best")" = "$(printf '%s\r\n' "$score")" ] || fail "the second start changed the best file"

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
