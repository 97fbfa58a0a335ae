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

for t in pak shader_container font; do
  committed="$ZELVO_ROOT/tests/fuzz/corpus/$t"
  merged="$dir/fuzz/merged/$t"
  found="$dir/fuzz/corpus/$t"
  max_len=4096
  rm -rf "$merged"
  mkdir -p "$merged"
  if [ "$t" = font ]; then
    max_len=262144
    # Full-size fonts stay out of the committed corpus: the seeds bring the
    # game font back on every run, and its replay reads it where it is.
    found="$dir/fuzz/small/$t"
    rm -rf "$found"
    mkdir -p "$found"
    find "$dir/fuzz/corpus/$t" -type f -size -16k -exec cp {} "$found"/ \;
  fi
  "$dir/tests/fuzz/zelvo_fuzz_$t" -merge=1 -max_len="$max_len" -timeout=10 -rss_limit_mb=2048 \
    "$merged" "$committed" "$found" 2>"$dir/fuzz/$t.merge.log"
  find "$committed" -type f ! -name 'regression-*' -delete
  cp "$merged"/* "$committed"/
  echo "fuzz-refresh: $t corpus holds $(find "$committed" -type f | wc -l) files"
done
