#!/usr/bin/env bash
# Installs what is missing, builds and runs every test in the developer build.
# `scripts/test.sh all` (what CI runs) builds everything (the game, the tools,
# the benchmarks) and runs every test in the AddressSanitizer + UBSan build
# instead, and the online client's tests in a ThreadSanitizer build (its worker
# and main threads share state).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh
if [ "${1:-}" != "all" ]; then
  echo "== build (dev)"
  scripts/build.sh dev
  echo "== test (dev)"
  ctest --preset dev -j "$(nproc)"
  exit 0
fi
for preset in asan tsan; do
  echo "== build ($preset)"
  scripts/build.sh "$preset"
  echo "== test ($preset)"
  ctest --preset "$preset" -j "$(nproc)"
done
