#!/usr/bin/env bash
# Installs what is missing, builds and runs every test in the developer build.
# `scripts/test.sh all` (what CI runs) checks that every C and C++ file is
# formatted and that the libraries and tools compile with clang too (front end
# only), builds everything (the game, the tools, the benchmarks) and runs every
# test program whole, each in one process, in the AddressSanitizer + UBSan build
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
echo "== format"
scripts/format.sh --all --check || { echo "these files differ from .clang-format (scripts/format.sh --all)"; exit 1; }
echo "== clang (front end only)"
# The libraries, the game and the tools; the tests' files (gtest makes each
# several times dearer) are left to a developer's scripts/clang-check.sh.
scripts/clang-check.sh engine platform framework renderer signing online server game shell tools bench
for preset in asan tsan; do
  echo "== build ($preset)"
  scripts/build.sh "$preset"
  echo "== test ($preset)"
  ctest --preset "$preset" -j "$(nproc)"
done
