#!/usr/bin/env bash
# Builds the fuzz targets (libFuzzer, AddressSanitizer, UndefinedBehaviorSanitizer)
# with clang in build-fuzz/ and runs each for a bounded time, starting from
# seeds made by the project's own pak writer and shader encoder (and fonts:
# a tiny one, the game's body font, damaged copies) plus the committed
# corpus (tests/fuzz/corpus/<target>/, which also holds every crash input
# found so far). Exits non-zero when a target crashes.
#   ZELVO_FUZZ_SECONDS  seconds per target (default 25)
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

seconds="${ZELVO_FUZZ_SECONDS:-25}"
dir="$ZELVO_ROOT/build-fuzz"
targets=(pak shader_container font)
# Inputs up to this many bytes; a font seed is the whole game font.
max_len() { if [ "$1" = font ]; then echo 262144; else echo 4096; fi; }
# Seconds one input may take. A font the check accepts packs both atlases in
# well under a second even under the sanitizers, so a slower one is a fault.
timeout_of() { if [ "$1" = font ]; then echo 3; else echo 10; fi; }

cmake -S "$ZELVO_ROOT" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_COMPILER=clang-14 -DCMAKE_CXX_COMPILER=clang++-14 \
  -DZELVO_FUZZ=ON -DZELVO_GAME_ONLY=ON -DZELVO_BUILD_BENCH=OFF >/dev/null
cmake --build "$dir" -j "$ZELVO_JOBS" --target zelvo_fuzz_seeds "${targets[@]/#/zelvo_fuzz_}"

status=0
for t in "${targets[@]}"; do
  corpus="$dir/fuzz/corpus/$t"
  artifacts="$dir/fuzz/artifacts/$t"
  mkdir -p "$corpus" "$artifacts"
  "$dir/tests/fuzz/zelvo_fuzz_seeds" "$t" "$corpus"
  echo "fuzz: $t for ${seconds}s"
  if ! "$dir/tests/fuzz/zelvo_fuzz_$t" -max_total_time="$seconds" -timeout="$(timeout_of "$t")" -rss_limit_mb=2048 \
      -max_len="$(max_len "$t")" -print_final_stats=1 -artifact_prefix="$artifacts/" \
      "$corpus" "$ZELVO_ROOT/tests/fuzz/corpus/$t" 2>"$dir/fuzz/$t.log"; then
    tail -n 60 "$dir/fuzz/$t.log"
    echo "fuzz: $t FAILED; crash input in $artifacts/ (add it to tests/fuzz/corpus/$t/ as a regression)"
    status=1
  else
    grep -E "stat::number_of_executed_units|Done " "$dir/fuzz/$t.log" | tail -n 2 || true
    echo "fuzz: $t clean"
  fi
done
exit "$status"
