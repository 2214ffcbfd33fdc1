# Sourced by the layer checks: make_layer_tree SRC BUILD WORK fills WORK with a
# copy of the layer folders made of links, so that a check can add real
# files to it without touching the tree.
make_layer_tree() {
  local src="$1" build="$2" work="$3" folders folder
  while IFS='|' read -r _ folders _ _; do
    for folder in ${folders//,/ }; do
      mkdir -p "$work/$(dirname "$folder")"
      [ -e "$work/$folder" ] || cp -rs "$src/$folder" "$work/$folder"
    done
  done <"$build/layers.txt"
}
