#!/usr/bin/env bash
# Installs what is missing, builds and runs every test: the developer build, and
# with `scripts/test.sh all` also the AddressSanitizer + UBSan build of every
# test and the ThreadSanitizer build of the online client's tests (its worker
# and main threads share state).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh
presets=(dev)
[ "${1:-}" = "all" ] && presets=(dev asan tsan)
for preset in "${presets[@]}"; do
  echo "== build ($preset)"
  scripts/build.sh "$preset"
  echo "== test ($preset)"
  ctest --preset "$preset" -j "$(nproc)"
done
