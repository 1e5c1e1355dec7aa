#!/usr/bin/env bash
# Runs the benchmarks in both prefixes (called by ./run bench inside a Wine session).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
for arch in win64 win32; do
  echo "== $arch prefix"
  UT_WINE_ARCH=$arch "$root/tools/wine-exec" "$root/build/tests/benchmarks.exe"
  UT_WINE_ARCH=$arch "$root/tools/wine-exec" "$root/build/tests/layer_bench.exe"
done
