#!/usr/bin/env bash
# The layer check passes on the tree and the built libraries as they are, and
# fails, naming the file and the header, once an engine file includes a header
# of the window system.
set -euo pipefail
src="$1" build="$2"
check=("python3" "$src/scripts/check_layers.py" "$build/layers.txt")
"${check[@]}" "$src" --archives "$build"

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
source "$src/tests/support/layer-tree.sh"
make_layer_tree "$src" "$build" "$work"
printf '#include "NuvString.h"\n#include "QirWindowSystem.h"\n' >"$work/engine/foundation/NuvUpwardProbe.cpp"

if out="$("${check[@]}" "$work" 2>&1)"; then
  echo "the check passed an upward include:"; echo "$out"; exit 1
fi
grep -q 'engine/foundation/NuvUpwardProbe.cpp:2: "QirWindowSystem.h" lies in framework_ui' <<<"$out" || {
  echo "unexpected report:"; echo "$out"; exit 1
}
[ "$(grep -c 'NuvUpwardProbe' <<<"$out")" -eq 1 ] || { echo "the downward include was reported too:"; echo "$out"; exit 1; }
echo "ok"
