#!/usr/bin/env bash
# Inside the game library the layer check fails on an include up the game's
# folder order (a world file including a store header), passes one of the same
# step (world and progression), and asks for a known upward include that is
# gone to be taken off the list.
set -euo pipefail
src="$1" build="$2"
check=("python3" "$src/scripts/check_layers.py" "$build/layers.txt")

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
source "$src/tests/support/layer-tree.sh"
make_layer_tree "$src" "$build" "$work"
printf '#include "StoreFlowNode.h"\n#include "GameProfile.h"\n' >"$work/game/world/OrderProbe.cpp"
known="$work/known.txt"
cp "$src/scripts/game_order_known.txt" "$known"

if out="$("${check[@]}" "$work" "$known" 2>&1)"; then
  echo "the check passed an upward include inside the game:"; echo "$out"; exit 1
fi
grep -q '^game/world/OrderProbe.cpp:1: "StoreFlowNode.h" lies in game/store, above game/world' <<<"$out" || {
  echo "unexpected report:"; echo "$out"; exit 1
}
[ "$(grep -c 'OrderProbe' <<<"$out")" -eq 1 ] || { echo "the include beside it was reported too:"; echo "$out"; exit 1; }

rm "$work/game/world/OrderProbe.cpp"
echo "game/world/GameCamera.cpp StoreFlowNode.h" >>"$known"
if out="$("${check[@]}" "$work" "$known" 2>&1)"; then
  echo "the check kept a stale known include:"; echo "$out"; exit 1
fi
grep -q '"game/world/GameCamera.cpp StoreFlowNode.h" no longer runs up' <<<"$out" || {
  echo "unexpected report:"; echo "$out"; exit 1
}
echo "ok"
