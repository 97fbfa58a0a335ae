#!/usr/bin/env bash
# Runs a Windows program under wine in a wine prefix of its own (made on first
# use), quietly: wine-run.sh PREFIX PROGRAM [ARGS...]. The Windows build's
# ctest uses it as the emulator for its test programs.
set -euo pipefail
export WINEPREFIX="$(realpath -m "$1")"; shift
export WINEDEBUG="${WINEDEBUG:--all}"
# No Mono or Gecko: nothing here needs them, and their installers would prompt.
export WINEDLLOVERRIDES="${WINEDLLOVERRIDES:-mscoree,mshtml=}"

wine_cmd=""
for c in wine64 /usr/lib/wine/wine64 wine; do
  if command -v "$c" >/dev/null 2>&1; then wine_cmd="$(command -v "$c")"; break; fi
done
if [ -z "$wine_cmd" ]; then
  echo "wine-run: wine is not installed (scripts/install-deps.sh --windows)" >&2
  exit 127
fi

# Several programs may start at once: the first makes the prefix, the others wait.
mkdir -p "$WINEPREFIX"
(
  flock 9
  if [ ! -f "$WINEPREFIX/system.reg" ]; then
    "$wine_cmd" wineboot --init >/dev/null 2>&1 || true
    wineserver -w || true
  fi
) 9>"$WINEPREFIX.lock"

exec "$wine_cmd" "$@"
