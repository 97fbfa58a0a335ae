#!/usr/bin/env bash
# Runs each fuzz target for a long while and replaces its committed corpus
# (tests/fuzz/corpus/<target>/) with a minimised merge of everything found,
# so the short runs of the test command start where this run ended. Crash
# inputs kept as regression-* files stay as they are. Commit the result.
#   ZELVO_FUZZ_SECONDS  seconds per target (default 600)
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

seconds="${ZELVO_FUZZ_SECONDS:-600}"
dir="$ZELVO_ROOT/build-fuzz"
ZELVO_FUZZ_SECONDS="$seconds" "$ZELVO_ROOT/scripts/fuzz.sh"

for t in pak shader_container; do
  committed="$ZELVO_ROOT/tests/fuzz/corpus/$t"
  merged="$dir/fuzz/merged/$t"
  rm -rf "$merged"
  mkdir -p "$merged"
  "$dir/tests/fuzz/zelvo_fuzz_$t" -merge=1 -max_len=4096 -timeout=10 -rss_limit_mb=2048 \
    "$merged" "$committed" "$dir/fuzz/corpus/$t" 2>"$dir/fuzz/$t.merge.log"
  find "$committed" -type f ! -name 'regression-*' -delete
  cp "$merged"/* "$committed"/
  echo "fuzz-refresh: $t corpus holds $(find "$committed" -type f | wc -l) files"
done
