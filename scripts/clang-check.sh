#!/usr/bin/env bash
# Checks that the tree also compiles with clang: every C and C++ file of the
# build (libraries, game, tools, benchmarks, tests) goes through clang's
# front end only (-fsyntax-only), so no object is written and nothing links.
# The folder build/clang is configured for it (clang as the compiler), never
# built. Exits non-zero and prints clang's errors and warnings when a file does
# not compile or warns (-Wall -Wextra, as the g++ build).
# Like the sanitizer builds, it reads the sources in batches (unity build,
# cmake/UnityBuild.cmake): each batch is one front-end run, and a folder given
# takes every batch that holds one of its files.
#   scripts/clang-check.sh            # every file
#   scripts/clang-check.sh game/ ...  # only files under these folders
set -euo pipefail
cd "$(dirname "$0")/.."
command -v clang++ >/dev/null || { echo "clang-check: clang++ is not installed" >&2; exit 1; }
CC=clang CXX=clang++ cmake -S . -B build/clang -G Ninja -DCMAKE_BUILD_TYPE=Debug \
  -DCMAKE_CXX_FLAGS_DEBUG="-O0 -g0" -DCMAKE_C_FLAGS_DEBUG="-O0 -g0" -DZOV_BUILD_BENCH=ON \
  -DCMAKE_UNITY_BUILD=ON -DCMAKE_UNITY_BUILD_BATCH_SIZE=16 >/dev/null
python3 - "$PWD" "$(nproc)" "$@" <<'EOF'
import json, re, shlex, subprocess, sys
from concurrent.futures import ThreadPoolExecutor

root, jobs, folders = sys.argv[1], int(sys.argv[2]), sys.argv[3:]
entries = json.load(open(f"{root}/build/clang/compile_commands.json"))


def syntax_only(entry):
    args = shlex.split(entry["command"])
    out = []
    i = 0
    while i < len(args):
        a = args[i]
        if a == "-o":  # no object
            i += 2
            continue
        # The tests' precompiled header is not built here: its header is
        # read as a plain include instead (the -include that follows stays).
        if a == "-Xclang" and i + 3 < len(args) and args[i + 1] == "-include-pch":
            i += 4
            continue
        if a == "-Winvalid-pch":
            i += 1
            continue
        out.append(a)
        i += 1
    return out + ["-fsyntax-only"]


def sources(entry):
    """The files an entry compiles: a batch's members, or the file itself."""
    if "/Unity/" not in entry["file"]:
        return [entry["file"]]
    with open(entry["file"]) as batch:
        return re.findall(r'^#include "([^"]+)"', batch.read(), re.M)


todo = []
count = 0
for entry in entries:
    if "-emit-pch" in entry["command"]:
        continue
    rels = [f[len(root) + 1:] for f in sources(entry)]
    if folders:
        rels = [r for r in rels if any(r.startswith(f.rstrip("/") + "/") for f in folders)]
    if not rels:
        continue
    todo.append(entry)
    count += len(rels)


def run(entry):
    r = subprocess.run(syntax_only(entry), cwd=entry["directory"], capture_output=True, text=True)
    return entry["file"], r.returncode, r.stderr


failed = warned = 0
with ThreadPoolExecutor(max_workers=jobs) as pool:
    for name, rc, err in pool.map(run, todo):
        if rc != 0:
            failed += 1
        elif err.strip():
            warned += 1
        if err.strip():
            sys.stderr.write(err)
            sys.stderr.flush()
print(f"clang-check: {count} files in {len(todo)} runs, {failed} runs that do not compile, "
      f"{warned} with warnings")
sys.exit(1 if failed or warned else 0)
EOF
