#!/usr/bin/env bash
# Checks that a Windows executable needs nothing a player's machine lacks:
# every DLL it imports must be one Windows ships (or an api-ms-win-* API set),
# so the C and C++ runtimes and SDL must be inside it.
#   check-windows-imports.sh EXE
# Exits 1 naming the other DLLs, and also when objdump cannot list the
# imports: an executable whose imports are unknown is not passed.
set -euo pipefail
exe="$1"

windows_dlls=(
  advapi32 bcrypt cfgmgr32 comctl32 comdlg32 crypt32 dbghelp dwmapi gdi32 hid imm32 kernel32
  msvcrt ntdll ole32 oleaut32 opengl32 powrprof setupapi shcore shell32 shlwapi user32
  userenv uxtheme version winmm ws2_32 ucrtbase
)

if ! listing="$(x86_64-w64-mingw32-objdump -p "$exe")"; then
  echo "check-windows-imports: objdump could not read the imports of $exe" >&2
  exit 1
fi
mapfile -t dlls < <(printf '%s\n' "$listing" | sed -n 's/^\s*DLL Name: //p')
if [ "${#dlls[@]}" -eq 0 ]; then
  # Any program imports at least KERNEL32.dll: an empty list is a failed read.
  echo "check-windows-imports: objdump listed no imported DLLs for $exe" >&2
  exit 1
fi

foreign=""
for dll in "${dlls[@]}"; do
  name="$(printf '%s' "$dll" | tr '[:upper:]' '[:lower:]')"
  case "$name" in api-ms-win-*.dll) continue ;; esac
  known=0
  for w in "${windows_dlls[@]}"; do
    if [ "$name" = "$w.dll" ]; then known=1; break; fi
  done
  [ "$known" -eq 1 ] || foreign="$foreign $dll"
done
if [ -n "$foreign" ]; then
  echo "check-windows-imports: $(basename "$exe") needs DLLs that Windows lacks:$foreign" >&2
  exit 1
fi
