#!/usr/bin/env bash
# The headless game under the address and leak sanitizers: it starts, runs
# frames, quits, runs the whole shutdown (the global resource set goes after
# termination) and exits 0 with no sanitizer report. Only meaningful in a
# sanitizer build folder; elsewhere it says so and passes.
set -euo pipefail
game="$1"
build="$2"
source_dir="$(cd "$(dirname "$0")/../.." && pwd)"

if ! grep -q '^ZOV_SANITIZE:BOOL=ON' "$build/CMakeCache.txt" 2>/dev/null; then
  echo "not a sanitizer build: skipped"; exit 0
fi

home="$(mktemp -d)"
trap 'rm -rf "$home"' EXIT

status=0
# intercept_tls_get_addr=0 (also in the asan test preset): this toolchain's
# sanitizer runtime can take a dynamic TLS block that happens to sit at a
# certain page offset for an old glibc layout, and the leak checker then
# crashes at exit ("Tracer caught signal 11") on a coincidence of layout.
SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy ZOV_LOG=1 \
  ASAN_OPTIONS="detect_leaks=1:abort_on_error=0:detect_stack_use_after_return=1:intercept_tls_get_addr=0" \
  LSAN_OPTIONS="suppressions=$source_dir/tests/lsan.supp:print_suppressions=0" \
  UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1" \
  "$game" --frames=90 --home="$home" >"$home/out.txt" 2>&1 || status=$?

fail() { echo "$1"; cat "$home/out.txt"; exit 1; }
[ "$status" -eq 0 ] || fail "exit status $status"
if grep -q 'Sanitizer\|runtime error:' "$home/out.txt"; then fail "sanitizer report"; fi

# Termination first, then the shutdown down to the global resource set.
order="$(grep -o 'NuvAppDelegate: terminating\|Resource set QirGlobalResourceSet released' "$home/out.txt" | tr '\n' ';')"
[ "$order" = "NuvAppDelegate: terminating;Resource set QirGlobalResourceSet released;" ] ||
  fail "shutdown not seen after termination: '$order'"
echo "ok"
