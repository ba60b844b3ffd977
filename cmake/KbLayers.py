#!/usr/bin/env python3
"""The layer guard's step (KbLayers.cmake): KbLayers.py NINJA BUILD_DIR LIST STAMP.

Reads the link line of every target of a lower folder as build.ninja holds
it and fails (1, each fault named) when a word of it is a file, an object
or an -l name of a target of the upper folder; writes STAMP when none is.
"""
import os
import re
import shlex
import subprocess
import sys


def words_of(command):
    """The words a link command hands the linker, -Wl, and -Xlinker unwrapped."""
    try:
        tokens = shlex.split(command)
    except ValueError:
        tokens = command.split()
    words = []
    for token in tokens:
        if token.startswith("-Wl,"):
            words += token[4:].split(",")
        elif token != "-Xlinker":
            words.append(token)
    return words


def links_up(command, build, up):
    """(upper target, how) for each word of the command that names one."""
    found = []
    words = words_of(command)
    for i, word in enumerate(words):
        before = words[i - 1] if i else ""
        name = None
        if before in ("-l", "--library"):
            name = word
        elif word.startswith("--library="):
            name = word[len("--library="):]
        elif word.startswith("-l") and len(word) > 2:
            name = word[2:]
        if name is not None and not name.startswith(":"):
            if name in up["names"]:
                found.append((up["names"][name], "by -l " + name))
            continue
        file = name[1:] if name is not None else word
        if file.startswith("-"):
            # A file given with its option (--just-symbols=FILE, say).
            file = file.split("=", 1)[1] if "=" in file else ""
        if not file:
            continue
        if os.path.basename(file) in up["files"]:
            found.append((up["files"][os.path.basename(file)], "by its file " + file))
        path = os.path.normpath(os.path.join(build, file))
        if path in up["objects"]:
            found.append((up["objects"][path], "by its object " + file))
    return found


def main(ninja, build, listing, stamp):
    rules, targets = [], {}
    with open(listing, encoding="utf-8") as f:
        for line in f.read().splitlines():
            fields = line.split("\t")
            if fields[0] == "rule":
                rules.append((fields[1], fields[2]))
            elif len(fields) == 4 and fields[3]:
                target = targets.setdefault(fields[0], {"folder": fields[1], "link": None, "paths": []})
                if fields[2] == "link":
                    target["link"] = fields[3]
                target["paths"].append((fields[2], os.path.normpath(fields[3])))
    failed = False
    for lower, upper in rules:
        up = {"names": {}, "files": {}, "objects": {}}
        for name, target in targets.items():
            if not target["folder"].startswith(upper):
                continue
            for kind, path in target["paths"]:
                if kind == "object":
                    up["objects"][path] = name
                    continue
                file = os.path.basename(path)
                up["files"][file] = name
                library = re.fullmatch(r"lib(.+)\.(so|a)(\.[0-9.]+)?", file)
                if library:
                    up["names"][library.group(1)] = name
        lows = sorted(n for n, t in targets.items() if t["folder"].startswith(lower) and t["link"])
        # Build.ninja names a file below the build folder relative to it.
        outputs = [targets[n]["link"] for n in lows]
        outputs = [os.path.relpath(o, build) if o.startswith(build + "/") else o for o in outputs]
        faults, commands = [], []
        if outputs:
            run = subprocess.run([ninja, "-t", "commands", "-s"] + outputs, cwd=build, capture_output=True,
                                 text=True)
            commands = run.stdout.splitlines()
            if run.returncode != 0 or len(commands) != len(outputs):
                sys.exit("the layer guard could not read the link lines of build.ninja: " + run.stderr)
        for name, command in zip(lows, commands):
            for target, how in links_up(command, build, up):
                faults.append("%s links %s (%s)" % (name, target, how))
        if faults:
            print("A target under %s links one under %s, which is built on it (its link line in build.ninja):"
                  % (lower, upper), file=sys.stderr)
            print("".join("  %s\n" % f for f in sorted(set(faults))), end="", file=sys.stderr)
            print("Move what both need into %s or below it (Base/ holds the project's own low-level code)."
                  % lower, file=sys.stderr)
            failed = True
    if failed:
        if os.path.exists(stamp):
            os.remove(stamp)
        return 1
    with open(stamp, "w", encoding="utf-8"):
        pass
    return 0


if __name__ == "__main__":
    sys.exit(main(*sys.argv[1:]))
