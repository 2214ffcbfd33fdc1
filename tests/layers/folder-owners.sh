#!/usr/bin/env bash
# The layer check fails when a library's folder sits inside another library's
# top-level folder (the UI toolkit back under engine/), and lets the renderer's
# tools-only writers stay inside the renderer.
set -euo pipefail
src="$1" build="$2"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
grep -q '^renderer_writers|renderer/writers|' "$build/layers.txt" || { echo "no nested tools-only library in the table"; exit 1; }
sed 's#^engine_ui|uitoolkit|#engine_ui|engine/ui|#' "$build/layers.txt" >"$work/layers.txt"
grep -q '^engine_ui|engine/ui|' "$work/layers.txt" || { echo "the table has no engine_ui|uitoolkit line"; exit 1; }
mkdir -p "$work/src"
if out="$(python3 "$src/scripts/check_layers.py" "$work/layers.txt" "$work/src" 2>&1)"; then
  echo "the check passed a library inside another's folder:"; echo "$out"; exit 1
fi
grep -q '^engine/ui (library engine_ui) lies in the top-level folder of engine$' <<<"$out" || {
  echo "unexpected report:"; echo "$out"; exit 1
}
if grep -q 'renderer' <<<"$out"; then echo "the tools-only writers were reported:"; echo "$out"; exit 1; fi
echo "ok"
