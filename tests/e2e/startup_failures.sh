#!/usr/bin/env bash
# Start-up failures as a user meets them: each case runs the real zelvo and
# expects exit status 1, the fatal banner on standard error with the cause,
# and no "zelvo stopped".
#
# Usage: startup_failures.sh <path to zelvo> <case>
#   missing-data   a copy of the program with no pak and no loose files near it
#   no-video       SDL_VIDEO_DRIVER names a driver that does not exist
#   no-display     the same without ZELVO_QA and without a display: the
#                  message box cannot open, the text still reaches stderr
#   damaged-font   ZELVO_ASSET_PAK names a copy of the game's pak with one
#                  byte of the font's glyph location table changed
set -euo pipefail

zelvo="$(realpath "$1")"
case_name="$2"
work="$(mktemp -d "${TMPDIR:-/tmp}/zelvo-start-XXXXXX")"
trap 'rm -rf "$work"' EXIT
export XDG_DATA_HOME="$work/data" LIBGL_ALWAYS_SOFTWARE=1
unset ZELVO_ASSET_PAK ZELVO_DEV_UI

fail() {
  echo "startup_failures($case_name): FAIL: $*" >&2
  echo "---- output ----" >&2
  cat "$work/out" >&2 || true
  exit 1
}

run() {  # run <expected text> <env assignments and command...>
  local expected="$1"; shift
  local status=0
  (cd "$work/cwd" && timeout 120 env "$@" >"$work/out" 2>&1) || status=$?
  [ "$status" -eq 1 ] || fail "exit status $status, expected 1"
  grep -q "=== zelvo fatal error ===" "$work/out" || fail "no fatal banner"
  grep -q -E "$expected" "$work/out" || fail "the report does not say \"$expected\""
  if grep -q "zelvo stopped" "$work/out"; then fail "\"zelvo stopped\" logged on the fatal path"; fi
}

# The cases that get as far as the GL driver keep it loaded in the sanitizer
# run (ZELVO_E2E_PRELOAD, as in play_e2e.sh) so the driver's own leaks keep
# the name their suppression matches.
preload=()
if [ -n "${ZELVO_E2E_PRELOAD:-}" ]; then
  preload=("LD_PRELOAD=$ZELVO_E2E_PRELOAD${LD_PRELOAD:+:$LD_PRELOAD}")
fi

mkdir -p "$work/cwd"
case "$case_name" in
  missing-data)
    mkdir -p "$work/bin"
    cp "$zelvo" "$work/bin/zelvo"
    run "required asset missing|asset not found" ZELVO_QA=1 "${preload[@]}" "$work/bin/zelvo"
    grep -q "asset: zelvo.pak not found; using loose assets" "$work/out" ||
      fail "the missing pak was not reported"
    ;;
  no-video)
    run "SDL_Init failed: " ZELVO_QA=1 SDL_VIDEO_DRIVER=zelvo-no-such-driver "$zelvo"
    ;;
  no-display)
    run "SDL_Init failed: " -u ZELVO_QA -u DISPLAY -u WAYLAND_DISPLAY \
      SDL_VIDEO_DRIVER=zelvo-no-such-driver "$zelvo"
    ;;
  damaged-font)
    pak="$(dirname "$zelvo")/zelvo.pak"
    [ -f "$pak" ] || fail "no pak beside the program: $pak"
    python3 - "$pak" "$work/damaged.pak" <<'PY' || fail "could not damage the pak's font"
import struct, sys
pak = bytearray(open(sys.argv[1], "rb").read())
count = struct.unpack_from("<I", pak, 8)[0]
at, font = 12, None
for _ in range(count):
    length, _, offset, _ = struct.unpack_from("<HHQQ", pak, at)
    if pak[at + 20:at + 20 + length] == b"font.body":
        font = offset
    at += 20 + length
tables = struct.unpack_from(">H", pak, font + 4)[0]
for i in range(tables):
    entry = font + 12 + 16 * i
    if pak[entry:entry + 4] == b"loca":
        pak[font + struct.unpack_from(">I", pak, entry + 8)[0] + 132] = 0xFF
open(sys.argv[2], "wb").write(pak)
PY
    run "TextAtlas: not a TrueType font \\(glyph " ZELVO_QA=1 ZELVO_ASSET_PAK="$work/damaged.pak" \
      "${preload[@]}" "$zelvo"
    ;;
  *)
    echo "unknown case $case_name" >&2
    exit 2
    ;;
esac
echo "startup_failures($case_name): passed"
