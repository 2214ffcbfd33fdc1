#!/usr/bin/env bash
# Installs what is missing, builds and runs every test (developer build, then the
# sanitizer build with ZOV_TEST_ASAN=1 or `scripts/test.sh all`).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh
presets=(dev)
[ "${1:-}" = "all" ] && presets=(dev asan)
for preset in "${presets[@]}"; do
  echo "== build ($preset)"
  scripts/build.sh "$preset"
  echo "== test ($preset)"
  ctest --preset "$preset" -j "$(nproc)"
done
