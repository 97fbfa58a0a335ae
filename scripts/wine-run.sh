#!/usr/bin/env bash
# Runs a Windows program under wine in a wine prefix of its own (made on first
# use), quietly: wine-run.sh PREFIX PROGRAM [ARGS...]. The Windows build's
# ctest uses it as the emulator for its test programs.
set -euo pipefail
export WINEPREFIX="$(realpath -m "$1")"; shift
export WINEDEBUG="${WINEDEBUG:--all}"
# Wine turns Unix file names and environment values into Windows text in the
# locale's character set: only UTF-8 carries every letter a name can hold.
# The locale also sets the language the system speaks (its error texts);
# ZELVO_WINE_LOCALE picks another UTF-8 one, such as ru_RU.UTF-8. One the host
# lacks would leave wine without UTF-8 file names, so it is compiled beside
# the prefix (from Debian's locales package) and found through LOCPATH.
locale="${ZELVO_WINE_LOCALE:-C.UTF-8}"
utf8_locale() { [ "$(LC_ALL="$locale" locale charmap 2>/dev/null)" = UTF-8 ]; }
if ! utf8_locale; then
  export LOCPATH="$WINEPREFIX.locales"
fi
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
# A crashing program must end at once with a failing status: wine's crash
# dialog would keep it alive, unseen under Xvfb, until a time-out. Without the
# dialog wine prints the backtrace and ends the program.
mkdir -p "$WINEPREFIX"
(
  flock 9
  if ! utf8_locale; then
    mkdir -p "$LOCPATH"
    localedef -i "${locale%%.*}" -f UTF-8 "$LOCPATH/$locale" >/dev/null 2>&1 || true
    if ! utf8_locale; then
      echo "wine-run: cannot make the locale $locale (scripts/install-deps.sh --windows)" >&2
      exit 1
    fi
  fi
  if [ ! -f "$WINEPREFIX/system.reg" ]; then
    env LC_ALL="$locale" "$wine_cmd" wineboot --init >/dev/null 2>&1 || true
    wineserver -w || true
  fi
  if [ ! -f "$WINEPREFIX/.no-crash-dialog" ]; then
    if env LC_ALL="$locale" "$wine_cmd" reg add 'HKCU\Software\Wine\WineDbg' /v ShowCrashDialog /t REG_DWORD /d 0 /f >/dev/null 2>&1; then
      wineserver -w || true
      touch "$WINEPREFIX/.no-crash-dialog"
    else
      echo "wine-run: could not switch off the crash dialog in $WINEPREFIX" >&2
      exit 1
    fi
  fi
) 9>"$WINEPREFIX.lock"

exec env LC_ALL="$locale" "$wine_cmd" "$@"
