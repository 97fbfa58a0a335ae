#!/usr/bin/env bash
# Runs a Windows test program and judges it by what it reported, not by its
# exit status alone: a program that crashes under wine (crash dialog off)
# ends with status 0 in some runs, and GoogleTest built by GCC does not catch
# access violations, so a crash in a case, a worker thread or a static
# constructor could otherwise pass with the rest of the cases never run.
#   wine-test.sh gtest  COMMAND...   a GoogleTest program: passes when its XML
#                                    report holds every case and no failure
#   wine-test.sh replay COMMAND...   a fuzz replay: passes when it printed its
#                                    closing "replayed N inputs" with N > 0
# COMMAND is the whole command line, emulator first. Either kind also fails
# on a non-zero exit status and on wine's report of an unhandled exception,
# which also tells of a crash after the program's own report.
set -euo pipefail

kind="${1:-}"
shift || true
if [ "$kind" != gtest ] && [ "$kind" != replay ] || [ "$#" -eq 0 ]; then
  echo "usage: wine-test.sh gtest|replay COMMAND..." >&2
  exit 2
fi

scratch="$(mktemp -d "${TMPDIR:-/tmp}/zelvo-wine-test-XXXXXX")"
trap 'rm -rf "$scratch"' EXIT
out="$scratch/output"
args=("$@")
report=""
if [ "$kind" = gtest ]; then
  # A name in the working directory, which the program reaches under wine
  # as it is; removed first, so an old report cannot stand in for this run's.
  report=".wine-test-$$-$RANDOM.xml"
  rm -f "$report"
  args+=("--gtest_output=xml:$report")
fi

set +e
"${args[@]}" 2>&1 | tee "$out"
status="${PIPESTATUS[0]}"
set -e

verdict=""
if [ "$status" -ne 0 ]; then
  verdict="exit status $status"
elif grep -q -E '^(wine: Unhandled |Unhandled exception: )' "$out"; then
  verdict="wine reported an unhandled exception"
elif [ "$kind" = gtest ]; then
  if [ ! -s "$report" ]; then
    verdict="no test report: the program ended before its cases did"
  else
    head_line="$(grep -o -m 1 '<testsuites [^>]*>' "$report" || true)"
    attr() { printf '%s' "$head_line" | sed -n "s/.* $1=\"\\([0-9]*\\)\".*/\\1/p"; }
    tests="$(attr tests)"
    failures="$(attr failures)"
    errors="$(attr errors)"
    if [ -z "$tests" ] || [ -z "$failures" ] || [ -z "$errors" ] || ! grep -q '</testsuites>' "$report"; then
      verdict="the test report is incomplete"
    elif [ "$tests" -eq 0 ]; then
      verdict="the test report holds no cases"
    elif [ "$failures" -ne 0 ] || [ "$errors" -ne 0 ]; then
      verdict="the test report holds $failures failures and $errors errors"
    fi
  fi
else
  if ! grep -q -E '^replayed [1-9][0-9]* inputs' "$out"; then
    verdict="the replay did not report its inputs"
  fi
fi
[ -z "$report" ] || rm -f "$report"

if [ -n "$verdict" ]; then
  echo "wine-test: FAILED: $verdict" >&2
  exit 1
fi
