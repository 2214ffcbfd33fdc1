#!/usr/bin/env python3
"""Fails on an include that runs up (or across) the library layers.

The build writes the layer table (build/<preset>/layers.txt, one library a
line: name|folders|excluded folders|linked libraries). A file of a library may
include its own headers and those of the libraries it links, directly or
through them; any other project header is reported with the file and line.

With --archives, the built libraries (libzov_<name>.a in that folder) are
checked too: a symbol a library needs but does not define must come from the
libraries below it (a static archive alone would let an upward call link when
the caller happens to pull the higher object in first).

Every library owns its top-level folders alone: a folder of one library
inside another library's top-level folder is reported, except for a tools-only
library (one that no library links, such as the renderer's asset writers),
which may live inside the library it extends.

Inside the game library the folders run in an order of their own, lowest
first (GAME_ORDER; folders of one step sit side by side and may include each
other): a file may include headers of its own step and the steps below. An
include up that order is reported unless it is one of the known ones still
waiting to be turned round (scripts/game_order_known.txt, "file header" a
line); a known one that is gone is reported too, so the list only shrinks.

    scripts/check_layers.py build/dev/layers.txt [source root] [--archives build/dev]
"""
import os
import re
import subprocess
import sys

INCLUDE = re.compile(r'^\s*#\s*(?:include|if\s+__has_include\s*\()\s*"([^"]+)"')
SOURCE_SUFFIXES = ('.h', '.hpp', '.c', '.cpp')


def read_table(path):
    libraries = []
    with open(path) as table:
        for line in table:
            line = line.strip()
            if not line:
                continue
            name, folders, excluded, links = (line.split('|') + ['', '', ''])[:4]
            split = lambda text: [part for part in text.split(',') if part]
            libraries.append((name, split(folders), split(excluded), split(links)))
    return libraries


def reachable(libraries):
    links = {name: set(linked) for name, _, _, linked in libraries}
    result = {}
    for name in links:
        seen, stack = {name}, [name]
        while stack:
            for below in links.get(stack.pop(), ()):
                if below not in seen:
                    seen.add(below)
                    stack.append(below)
        result[name] = seen
    return result


def owner_of(path, libraries):
    best, best_length = None, -1
    for name, folders, excluded, _ in libraries:
        if any(path.startswith(folder + '/') for folder in excluded):
            continue
        for folder in folders:
            if path.startswith(folder + '/') and len(folder) > best_length:
                best, best_length = name, len(folder)
    return best


def includes(root, path):
    """(line number, included name, the path the name has beside the file) of each project include."""
    with open(os.path.join(root, path), errors='replace') as source:
        for number, line in enumerate(source, 1):
            match = INCLUDE.match(line)
            if match:
                name = match.group(1)
                yield number, name, os.path.normpath(os.path.join(os.path.dirname(path), name))


GAME_ROOT = 'game'
GAME_ORDER = (('progression', 'world'), ('store',), ('community', 'social', 'ads'), ('screens',), ('online',))
KNOWN_UPWARD = os.path.join(os.path.dirname(os.path.abspath(__file__)), 'game_order_known.txt')


def game_step(path):
    """The step of GAME_ORDER that a path under game/ lies in; None elsewhere, -1 for an unordered folder."""
    parts = path.split('/')
    if len(parts) < 3 or parts[0] != GAME_ROOT:
        return None
    for step, folders in enumerate(GAME_ORDER):
        if parts[1] in folders:
            return step
    return -1


def check_game_order(root, files, known_path):
    """Reports includes that run up the game's folder order."""
    game_files = [path for path in files if game_step(path) is not None]
    headers = {}  # bare name -> paths of the game's headers of that name
    for path in game_files:
        if path.endswith(('.h', '.hpp')):
            headers.setdefault(os.path.basename(path), []).append(path)
    known = set()
    if os.path.exists(known_path):
        with open(known_path) as listing:
            for line in listing:
                line = line.split('#')[0].strip()
                if line:
                    known.add(tuple(line.split()[:2]))
    faults, seen = 0, set()
    for path in sorted(game_files):
        step = game_step(path)
        if step < 0:
            faults += 1
            print(f'{path}: its folder has no place in the game\'s order (check_layers.py GAME_ORDER)')
            continue
        for number, name, beside in includes(root, path):
            targets = [beside] if beside in files else headers.get(os.path.basename(name), [])
            above = [target for target in targets if (game_step(target) or 0) > step]
            if not above:
                continue
            if (path, os.path.basename(name)) in known:
                seen.add((path, os.path.basename(name)))
                continue
            faults += 1
            print(f'{path}:{number}: "{name}" lies in {os.path.dirname(above[0])}, above '
                  f'{os.path.dirname(path)} in the game\'s order (tell it through a hub event or an interface)')
    for path, name in sorted(known - seen):
        faults += 1
        print(f'{os.path.relpath(known_path, root)}: "{path} {name}" no longer runs up: take it off the list')
    return faults


def check_folders(libraries):
    """Reports each folder that lies in another library's top-level folder."""
    linked = {below for _, _, _, links in libraries for below in links}
    folders_of = {name: folders for name, folders, _, _ in libraries}

    def extends(name, folders, links):
        # A tools-only library (no library links it) whose folders all lie
        # inside folders of a library it links.
        return name not in linked and all(
            any(folder.startswith(inner + '/') for below in links for inner in folders_of.get(below, ()))
            for folder in folders)

    tops = {}  # top-level folder -> the libraries with a folder in it
    checked = [(name, folders) for name, folders, _, links in libraries if not extends(name, folders, links)]
    for name, folders in checked:
        for folder in folders:
            tops.setdefault(folder.split('/')[0], set()).add(name)
    faults = 0
    for name, folders in checked:
        for folder in folders:
            others = sorted(tops[folder.split('/')[0]] - {name})
            if others:
                faults += 1
                print(f'{folder} (library {name}) lies in the top-level folder of {", ".join(others)}')
    return faults


def symbols(archive, *options):
    listing = subprocess.run(['nm', '-C', *options, archive], capture_output=True, text=True, check=True).stdout
    found = set()
    for line in listing.splitlines():
        parts = line.split(' ', 2)
        if len(parts) == 3 and parts[1] not in ('U', 'w', 'v'):
            found.add(parts[2])
        elif line.strip().startswith('U '):
            found.add(line.strip()[2:].strip())
    return found


def check_archives(folder, libraries, allowed):
    defined, needed = {}, {}
    for name, _, _, _ in libraries:
        archive = os.path.join(folder, f'libzov_{name}.a')
        if not os.path.exists(archive):
            print(f'{archive}: not built', file=sys.stderr)
            return 1
        defined[name] = symbols(archive, '-g', '--defined-only')
        needed[name] = symbols(archive, '-u')
    holders = {}
    for name, names in defined.items():
        for symbol in names:
            holders.setdefault(symbol, set()).add(name)
    faults = 0
    for name in defined:
        for symbol in sorted(needed[name] - defined[name]):
            owners = holders.get(symbol)
            if owners and not owners & allowed[name]:
                faults += 1
                print(f'libzov_{name}.a needs {symbol} from {", ".join(sorted(owners))}, above or beside it')
    return faults


def main(argv):
    archives = None
    if '--archives' in argv:
        at = argv.index('--archives')
        archives = argv[at + 1]
        argv = argv[:at] + argv[at + 2:]
    if len(argv) < 2:
        print(__doc__.strip(), file=sys.stderr)
        return 2
    libraries = read_table(argv[1])
    root = os.path.abspath(argv[2] if len(argv) > 2 else os.path.join(os.path.dirname(__file__), '..'))
    allowed = reachable(libraries)

    files = {}  # path relative to the root -> owning library
    for _, folders, _, _ in libraries:
        for folder in folders:
            for directory, _, names in os.walk(os.path.join(root, folder)):
                for file_name in names:
                    if file_name.endswith(SOURCE_SUFFIXES):
                        path = os.path.relpath(os.path.join(directory, file_name), root)
                        owner = owner_of(path, libraries)
                        if owner:
                            files[path] = owner
    headers = {}  # bare name -> libraries that hold a header of that name
    for path, owner in files.items():
        if path.endswith(('.h', '.hpp')):
            headers.setdefault(os.path.basename(path), set()).add(owner)

    misplaced = check_folders(libraries)
    if misplaced:
        print(f'{misplaced} folder(s) lie in another library\'s top-level folder', file=sys.stderr)
    faults = 0
    for path in sorted(files):
        owner = files[path]
        for number, name, beside in includes(root, path):
            if beside in files:
                holders = {files[beside]}
            else:
                holders = headers.get(os.path.basename(name), set())
            if holders and not holders & allowed[owner]:
                faults += 1
                print(f'{path}:{number}: "{name}" lies in {", ".join(sorted(holders))}, '
                      f'above or beside {owner} (it may use {", ".join(sorted(allowed[owner]))})')
    if faults:
        print(f'{faults} include(s) run up the layers', file=sys.stderr)
    known = argv[3] if len(argv) > 3 else KNOWN_UPWARD
    upward = check_game_order(root, files, known)
    if upward:
        print(f'{upward} include(s) run up the game\'s folder order', file=sys.stderr)
    faults += upward
    if archives:
        calls = check_archives(archives, libraries, allowed)
        if calls:
            print(f'{calls} symbol(s) needed from up the layers', file=sys.stderr)
        faults += calls
    return 1 if faults or misplaced else 0


if __name__ == '__main__':
    sys.exit(main(sys.argv))
