#!/usr/bin/env bash
# Formats the C and C++ files that differ from a revision (HEAD by default:
# staged, unstaged and new untracked files) with the tree's .clang-format.
#   scripts/format.sh            # what changed since HEAD
#   scripts/format.sh main       # what changed since main
#   scripts/format.sh --all      # the whole tree
#   scripts/format.sh --check    # list files that need formatting, exit 1 if any
set -euo pipefail
cd "$(dirname "$0")/.."
check=0
base=HEAD
for arg in "$@"; do
  case "$arg" in
    --check) check=1 ;;
    --all) base="" ;;
    *) base="$arg" ;;
  esac
done
if [ -z "$base" ]; then
  mapfile -t files < <(git ls-files '*.c' '*.cpp' '*.h')
else
  mapfile -t files < <({ git diff --name-only --diff-filter=ACMR "$base" -- '*.c' '*.cpp' '*.h';
                         git ls-files --others --exclude-standard -- '*.c' '*.cpp' '*.h'; } | sort -u)
fi
[ ${#files[@]} -eq 0 ] && { echo "nothing to format"; exit 0; }
if [ "$check" = 1 ]; then
  # The files that need formatting, checked in parallel batches.
  report="$(printf '%s\0' "${files[@]}" | xargs -0 -P "$(nproc)" -n 40 clang-format --dry-run --Werror 2>&1 || true)"
  bad="$(sed -n 's/^\([^:]*\):[0-9]*:[0-9]*: error: code should be clang-formatted.*/\1/p' <<<"$report" | sort -u)"
  [ -z "$bad" ] && exit 0
  echo "$bad"
  exit 1
fi
clang-format -i "${files[@]}"
echo "formatted ${#files[@]} file(s)"
