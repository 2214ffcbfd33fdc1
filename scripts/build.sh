#!/usr/bin/env bash
# Configures and builds one preset (dev by default); further arguments name the
# targets to build (all of them when none are given). ZOV_JOBS caps the jobs.
set -euo pipefail
cd "$(dirname "$0")/.."
preset="${1:-dev}"
shift || true
if command -v ccache >/dev/null; then
  export CCACHE_BASEDIR="$PWD" CCACHE_NOHASHDIR=1
  launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
else
  launcher=()
fi
targets=()
[ "$#" -gt 0 ] && targets=(--target "$@")
cmake --preset "$preset" "${launcher[@]}" >/dev/null
cmake --build --preset "$preset" -j "${ZOV_JOBS:-$(nproc)}" "${targets[@]}"
