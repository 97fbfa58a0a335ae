# Sourced by the played sessions (play_e2e.sh, smoke_windows.sh) at their
# start: how a session reports, watches the game it started and lets go of
# it, F12 captures, waiting for the first frames, keys held across frames,
# and playing on until a run ends with a score. The session sets `session`
# (its name in messages) before sourcing this; inside its private X server it
# sets `log` (the game's log), `pid` (the game's process, started in the
# background) and an exit trap that calls stop_game.

held=()
pid=""
log=""

say() { echo "$session: [$(date +%T)] $*"; }
fail() {
  echo "$session: FAIL: $*" >&2
  if [ -n "$log" ] && [ -f "$log" ]; then
    echo "---- last lines of the game's log ----" >&2
    grep -v "frame ring: wrote" "$log" | tail -n 40 >&2
  fi
  exit 1
}

alive() { [ -n "$pid" ] && kill -0 "$pid" 2>/dev/null; }
# died <what>: fails naming how the game ended, since a death by a signal
# leaves no line in its log.
died() {
  local code=0
  wait "$pid" 2>/dev/null || code=$?
  if [ "$code" -gt 128 ]; then
    fail "$1 (killed by signal $((code - 128)))"
  fi
  fail "$1 (exit status $code)"
}
# stop_game: lets go of held keys and ends a game still running.
stop_game() {
  if [ "${#held[@]}" -gt 0 ]; then xdotool keyup "${held[@]}" 2>/dev/null || true; fi
  if alive; then kill -TERM "$pid" 2>/dev/null || true; fi
}
logged() { grep -c -F -- "$1" "$log" || true; }  # logged <text>: how many lines hold it

# capture <label>: F12, then waits until the game wrote the capture or said
# it had nothing to save, and sets `files` to the frames this capture wrote,
# oldest first (the Windows build's log names them frames\..., read here as
# frames/...). Fails when the game did not see F12.
capture() {
  local queued wrote empty
  queued="$(logged "F12: queued")"
  wrote="$(logged "frame ring: wrote")"
  empty="$(logged "frame ring: nothing to save")"
  key F12
  for _ in $(seq 1 600); do
    [ "$(logged "frame ring: wrote")" -gt "$wrote" ] && break
    [ "$(logged "frame ring: nothing to save")" -gt "$empty" ] && break
    alive || died "the game exited during the $1 capture"
    sleep 0.5
  done
  [ "$(logged "F12: queued")" -gt "$queued" ] || fail "F12 was not seen ($1)"
  sleep 3  # the rest of the capture's files are written in the same frame
  mapfile -t files < <(grep "frame ring: wrote" "$log" | tail -n +$((wrote + 1)) |
                       sed -n 's/.*frame ring: wrote \([^ ]*\) .*/\1/p' | tr '\\' /)
}

# wait_for_frames <program>: waits for the game's window and then for its
# first frame-rate title, which says frames are being drawn; sets `wid`.
wait_for_frames() {
  wid=""
  for _ in $(seq 1 600); do
    alive || died "$1 exited during start-up"
    wid="$(xdotool search --name '^zelvo' 2>/dev/null | head -n 1 || true)"
    if [ -n "$wid" ] && xdotool getwindowname "$wid" 2>/dev/null | grep -q 'FPS'; then return 0; fi
    sleep 0.5
  done
  fail "no frames within five minutes"
}

# The frame rate the window's title shows (0 while unknown).
fps() { xdotool getwindowname "$wid" 2>/dev/null | sed -n 's/.*FPS \([0-9.]*\).*/\1/p' | grep . || echo 0; }
# Held keys are read from the keyboard state once a frame: a hold must span
# a whole frame, so it lasts `seconds` or three frames at the shown rate,
# whichever is longer (capped at a minute).
span() {
  python3 -c "import sys; f = float(sys.argv[2]); print(round(min(60.0, max(float(sys.argv[1]), 3.0 / f if f > 0 else 6.0)), 1))" "$1" "$(fps)"
}
hold() {  # hold <seconds> <keys...>
  local seconds
  seconds="$(span "$1")"; shift
  held=("$@")
  xdotool keydown --delay 30 "$@"
  sleep "$seconds"
  xdotool keyup --delay 30 "$@"
  held=()
}
key() { xdotool key --delay 80 "$@"; }

# play_until_scored <best file> <window width> <window height> <"game over"
# lines logged before the current run began>: plays on under fire until a run
# ends on the end screen with a score saved (a better score writes the best
# file when the end screen comes up). A run that ends without a point saves
# nothing, so R starts another. Fails after twenty minutes.
play_until_scored() {
  local best="$1" width="$2" height="$3" overs="$4"
  local over_at=-1 round=0 deadline=$((SECONDS + 1200))
  while :; do
    alive || died "the game exited while playing"
    [ "$SECONDS" -lt "$deadline" ] || fail "no run ended with a score within twenty minutes"
    if [ "$(logged "game over")" -gt "$overs" ]; then
      if [ "$over_at" -lt 0 ]; then
        over_at="$SECONDS"
        say "the run ended"
      fi
      # The end screen follows 1.8 seconds after "game over" (the delay
      # counts the frames' own time), and saves a better score as it comes.
      if [ -f "$best" ] && [ $((SECONDS - over_at)) -ge "$(span 6 | cut -d. -f1)" ]; then return 0; fi
      if [ ! -f "$best" ] && [ $((SECONDS - over_at)) -gt "$(span 10 | cut -d. -f1)" ]; then
        say "the run scored nothing; R starts another"
        key r
        overs="$(logged "game over")"
        over_at=-1
      fi
      sleep 1
      continue
    fi
    round=$((round + 1))
    if [ $((round % 4)) -eq 0 ]; then key 4 5; fi
    xdotool mousemove --window "$wid" $(( (round * 97) % width )) $(( height / 4 + (round * 53) % (height / 3) ))
    hold 2 space a
    hold 2 space d
    # R does nothing while playing; should the R above have come before the
    # end screen, this one starts the next run.
    key x r
  done
}
