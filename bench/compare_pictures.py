#!/usr/bin/env python3
"""Compares the pictures of runs of bench_OverdrawBench's picture mode
(ZOV_OVERDRAW_SHOTS=DIR), picture by picture.

    bench/compare_pictures.py RUN_A1 RUN_A2 [RUN_A3 ...] [-- RUN_B1 [RUN_B2 ...]]

For each picture every folder holds it prints how many pixels differ by
more than one colour step (1/255) in some channel between two runs of one
build (any pair of the A runs, and of the B runs): how much two runs of one
build differ. Given the runs of another build after "--", it also prints
how many pixels the first runs of the two builds differ by more than a step
outside the pixels where runs of one build differ, and the largest such
step: what differs beyond how two runs of one build differ.
"""
import os
import sys
from itertools import combinations


def read_ppm(path):
    """(width, height, bytes) of a binary PPM (P6, 8 bits a channel)."""
    with open(path, 'rb') as f:
        data = f.read()
    fields, at = [], 0
    while len(fields) < 4:
        while data[at:at + 1].isspace():
            at += 1
        if data[at:at + 1] == b'#':
            at = data.index(b'\n', at) + 1
            continue
        end = at
        while not data[end:end + 1].isspace():
            end += 1
        fields.append(data[at:end])
        at = end
    if fields[0] != b'P6' or fields[3] != b'255':
        raise ValueError(path + ': not an 8-bit binary PPM')
    width, height = int(fields[1]), int(fields[2])
    return width, height, data[at + 1:at + 1 + width * height * 3]


def differing(a, b):
    """{pixel index: largest channel step} of the pixels a and b differ at by more than a step."""
    found = {}
    if a == b:
        return found
    for i in range(0, len(a), 3):
        if a[i:i + 3] != b[i:i + 3]:
            step = max(abs(a[i] - b[i]), abs(a[i + 1] - b[i + 1]), abs(a[i + 2] - b[i + 2]))
            if step > 1:
                found[i // 3] = step
    return found


def main():
    args = sys.argv[1:]
    first = args[:args.index('--')] if '--' in args else args
    other = args[args.index('--') + 1:] if '--' in args else []
    if len(first) < 2 or ('--' in args and not other):
        print(__doc__.strip(), file=sys.stderr)
        return 2
    folders = first + other
    names = set.intersection(*(set(os.listdir(folder)) for folder in folders))
    names = sorted(name for name in names if name.endswith('.ppm'))
    if not names:
        print('no pictures in every folder', file=sys.stderr)
        return 1
    for name in names:
        pictures = [read_ppm(os.path.join(folder, name)) for folder in folders]
        if len({(w, h) for w, h, _ in pictures}) != 1:
            print(f'{name}: sizes differ')
            continue
        total = pictures[0][0] * pictures[0][1]
        runs = [pixels for _, _, pixels in pictures]
        a_runs, b_runs = runs[:len(first)], runs[len(first):]
        noise = set()
        a_noise = set()
        for x, y in combinations(a_runs, 2):
            a_noise |= differing(x, y).keys()
        noise |= a_noise
        line = f'{name}: two runs differ at {len(a_noise)} of {total} pixels'
        if b_runs:
            b_noise = set()
            for x, y in combinations(b_runs, 2):
                b_noise |= differing(x, y).keys()
            noise |= b_noise
            beyond = {i: s for i, s in differing(a_runs[0], b_runs[0]).items() if i not in noise}
            line += (f' (the other build\'s runs at {len(b_noise)}); the two builds differ beyond that at '
                     f'{len(beyond)} pixels, largest step {max(beyond.values(), default=0)}')
        print(line)
    return 0


if __name__ == '__main__':
    sys.exit(main())
