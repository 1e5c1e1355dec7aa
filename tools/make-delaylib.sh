#!/usr/bin/env bash
# Makes a delay-import library for a system DLL from MinGW's import library of it: every export
# the import library names, imported by its undecorated name, loaded on first call.
# Usage: make-delaylib.sh <import library> <dll name> <output library>
set -euo pipefail
lib=${1:?import library}; dll=${2:?dll name}; out=${3:?output library}
def="$out.def"
{
  echo "LIBRARY $dll"
  echo "EXPORTS"
  i686-w64-mingw32-nm "$lib" | sed -n 's/^.* I __imp__\(.*\)$/\1/p' | sort -u
} > "$def"
i686-w64-mingw32-dlltool -k --input-def "$def" --dllname "$dll" --output-delaylib "$out"
