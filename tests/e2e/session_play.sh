# Sourced by the played sessions (play_e2e.sh, smoke_windows.sh) inside their
# private X server: waiting for the first frames, keys held across frames,
# and playing on until a run ends with a score. The session defines the
# functions alive, died <what>, logged <text> (how many log lines hold it),
# fail <what> and say <what>; its exit trap lets go of the keys in `held`.

held=()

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
