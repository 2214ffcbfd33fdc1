#!/usr/bin/env python3
"""The cost table's figures from a run of the AddressSanitizer tests.

Reads what ctest printed (the console lines "Test #N: name ... Passed 12.34 sec")
or its log (build/asan/Testing/Temporary/LastTest.log, whole seconds) and
prints, for each test program, its entries' seconds, their sum and the
`zov_test_costs` entry (tests/CMakeLists.txt) it gives with the shares it ran
in; then the shares of the programs in that table, longest first, with their
median and the longest one's ratio to it.

    scripts/test-costs.py build/asan/Testing/Temporary/LastTest.log
    scripts/test-costs.py ci-run.log        # .ci/run's output
"""
import re
import statistics
import sys
from pathlib import Path

CONSOLE = re.compile(r"Test\s+#\d+: (\S+) \.*\s*(?:\*\*\*)?\S+\s+([\d.]+) sec")
LOG = re.compile(r'^"(\S+)" time elapsed: (\d+):(\d+):(\d+)', re.M)
SHARE = re.compile(r"^(\S+)\.(\d+)of(\d+)$")


def entry_seconds(text):
    """Each entry's seconds; a name met again (a second run in one log) keeps the last."""
    seconds = {name: float(s) for name, s in CONSOLE.findall(text)}
    if not seconds:
        seconds = {name: int(h) * 3600 + int(m) * 60 + int(s) for name, h, m, s in LOG.findall(text)}
    return seconds


def table_programs():
    """The programs tests/CMakeLists.txt lists in zov_test_costs."""
    cmake = (Path(__file__).resolve().parent.parent / "tests" / "CMakeLists.txt").read_text()
    found = re.search(r"set\(zov_test_costs(.*?)\)", cmake, re.S)
    return {item.split(":")[0] for item in found.group(1).split()} if found else set()


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    seconds = entry_seconds(Path(sys.argv[1]).read_text(errors="replace"))
    if not seconds:
        sys.exit(f"{sys.argv[1]}: no test times found")
    programs = {}
    for name, s in seconds.items():
        share = SHARE.match(name)
        program, count = (share.group(1), int(share.group(3))) if share else (name, 1)
        entry = programs.setdefault(program, {"count": count, "entries": {}})
        entry["entries"][name] = s
    listed = table_programs()
    table = []
    print("program: entries (s), sum")
    for program, entry in sorted(programs.items(), key=lambda p: -sum(p[1]["entries"].values())):
        total = sum(entry["entries"].values())
        shares = ", ".join(f"{n} {s:.0f}" for n, s in sorted(entry["entries"].items()))
        print(f"  {program}: {shares}; sum {total:.0f}")
        if program in listed:
            table.append(f"{program}:{entry['count']}:{total:.0f}")
    print("zov_test_costs (program:shares:seconds of its entries added up):")
    print("  " + " ".join(table))
    shares = sorted(((s, n) for p, e in programs.items() if p in listed for n, s in e["entries"].items()),
                    reverse=True)
    if shares:
        median = statistics.median(s for s, _ in shares)
        print(f"the table's {len(shares)} shares, longest first: " +
              ", ".join(f"{n} {s:.0f}" for s, n in shares))
        print(f"median {median:.0f} s; the longest {shares[0][0]:.0f} s is {shares[0][0] / median:.2f} times it")
    print(f"all {len(seconds)} entries: {sum(seconds.values()):.0f} s added up")


if __name__ == "__main__":
    main()
