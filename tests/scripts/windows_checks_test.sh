#!/usr/bin/env bash
# The checks the Windows build and its test runs rest on, each fed what a
# real failure looks like by a stand-in: scripts/wine-test.sh, which judges a
# test program run under wine, and scripts/check-windows-imports.sh, which
# keeps an executable needing foreign DLLs out of dist/.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
scripts="$here/../../scripts"
work="$(mktemp -d "${TMPDIR:-/tmp}/zelvo-windows-checks-XXXXXX")"
trap 'rm -rf "$work"' EXIT
failures=0

# expect <pass|fail> <what> <command...>: runs the command and compares.
expect() {
  local want="$1" what="$2"; shift 2
  local got=pass
  "$@" >"$work/out" 2>&1 || got=fail
  if [ "$got" = "$want" ]; then
    echo "ok: $what ($got)"
  else
    echo "FAILED: $what: expected $want, got $got; its output:"
    sed 's/^/    /' "$work/out"
    failures=$((failures + 1))
  fi
}

# ---- wine-test.sh -------------------------------------------------------------
# A stand-in test program: prints `lines` (\n for line breaks), writes
# `report` where GoogleTest's --gtest_output=xml:FILE asks, and exits with
# `code`. wine-test.sh appends that option to the command it is given.
cat >"$work/program" <<'STUB'
#!/usr/bin/env bash
printf "$STUB_LINES"
for arg in "$@"; do
  case "$arg" in --gtest_output=xml:*) [ -z "$STUB_REPORT" ] || printf '%s' "$STUB_REPORT" >"${arg#--gtest_output=xml:}" ;; esac
done
exit "$STUB_CODE"
STUB
chmod +x "$work/program"
judge() {  # judge <kind> <exit code> <printed lines> <report>
  (cd "$work" && STUB_CODE="$2" STUB_LINES="$3" STUB_REPORT="$4" "$scripts/wine-test.sh" "$1" "$work/program")
}
report() {  # report <tests> <failures> <errors>: a whole GoogleTest XML report
  printf '<?xml version="1.0" encoding="UTF-8"?>\n<testsuites tests="%s" failures="%s" disabled="0" errors="%s" time="1" name="AllTests">\n  <testsuite name="S" tests="%s"/>\n</testsuites>\n' \
    "$1" "$2" "$3" "$1"
}
crash='wine: Unhandled page fault on write access to 0000000000000000 at address 000000014000153C (thread 0178), starting debugger...\nUnhandled exception: page fault on write access to 0x0000000000000000 in 64-bit code\n'
summary='[==========] 3 tests from 1 test suite ran.\n[  PASSED  ] 3 tests.\n'

expect pass "every case passed" judge gtest 0 "$summary" "$(report 3 0 0)"
expect fail "a crash in a case, status 0, no report" judge gtest 0 "[ RUN      ] S.A\n$crash" ""
expect fail "a silent end, status 0, no report" judge gtest 0 "[ RUN      ] S.A\n" ""
expect fail "a crash after the report, status 0" judge gtest 0 "$summary$crash" "$(report 3 0 0)"
expect fail "a failing case" judge gtest 1 "[  FAILED  ] 1 test\n" "$(report 3 1 0)"
expect fail "a failing case, status 0" judge gtest 0 "" "$(report 3 1 0)"
expect fail "an error in a case, status 0" judge gtest 0 "" "$(report 3 0 1)"
expect fail "a report cut short" judge gtest 0 "$summary" "$(report 3 0 0 | head -n 2)"
expect fail "a report of no cases" judge gtest 0 "" "$(report 0 0 0)"
expect fail "a clean report, exit status 3" judge gtest 3 "$summary" "$(report 3 0 0)"
expect pass "a replay of all its inputs" judge replay 0 "replayed 12 inputs\n" ""
expect fail "a replay that crashed, status 0" judge replay 0 "$crash" ""
expect fail "a replay that crashed after its count, status 0" judge replay 0 "replayed 12 inputs\n$crash" ""
expect fail "a replay of no inputs" judge replay 0 "replayed 0 inputs\n" ""
expect fail "a replay that could not read an input" judge replay 1 "cannot read x\nreplayed 12 inputs\n" ""
expect fail "an unknown kind" judge gdb 0 "" ""

# ---- check-windows-imports.sh -------------------------------------------------
# A stand-in objdump first on PATH: prints `listing` and exits with `code`.
mkdir -p "$work/bin"
cat >"$work/bin/x86_64-w64-mingw32-objdump" <<'STUB'
#!/usr/bin/env bash
printf "$STUB_LISTING"
exit "$STUB_CODE"
STUB
chmod +x "$work/bin/x86_64-w64-mingw32-objdump"
touch "$work/zelvo.exe"
imports() {  # imports <objdump exit code> <listing>
  PATH="$work/bin:$PATH" STUB_CODE="$1" STUB_LISTING="$2" "$scripts/check-windows-imports.sh" "$work/zelvo.exe"
}
dll() { printf '\tDLL Name: %s\\n' "$@"; }

expect pass "only Windows' own DLLs and API sets" imports 0 "$(dll KERNEL32.dll USER32.dll msvcrt.dll api-ms-win-crt-runtime-l1-1-0.dll)"
expect fail "zlib1.dll and SDL3.dll" imports 0 "$(dll KERNEL32.dll zlib1.dll SDL3.dll)"
if ! grep -q "zlib1.dll SDL3.dll" "$work/out"; then
  echo "FAILED: the refusal does not name both DLLs:"; cat "$work/out"; failures=$((failures + 1))
fi
expect fail "objdump fails" imports 1 "$(dll KERNEL32.dll)"
expect fail "objdump lists nothing" imports 0 ""

if [ "$failures" -ne 0 ]; then
  echo "$failures checks failed"
  exit 1
fi
echo "all checks passed"
