#!/usr/bin/env bash
# Installs what is missing, builds and runs every test in the developer build.
# `scripts/test.sh all` (what CI runs) runs every test in the AddressSanitizer +
# UBSan build instead, and the online client's tests in a ThreadSanitizer build
# (its worker and main threads share state); the developer build then builds the
# game and the benchmarks and runs the game's smoke tests.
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
targets=(zovrun2)
for source in bench/*.cpp; do targets+=("bench_$(basename "$source" .cpp)"); done
echo "== build (dev: the game and the benchmarks)"
scripts/build.sh dev "${targets[@]}"
echo "== test (dev: the game's smoke tests)"
ctest --preset dev -j "$(nproc)" -R '^smoke_'
for preset in asan tsan; do
  echo "== build ($preset)"
  scripts/build.sh "$preset"
  echo "== test ($preset)"
  ctest --preset "$preset" -j "$(nproc)"
done
