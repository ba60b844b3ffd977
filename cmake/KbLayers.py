#!/usr/bin/env python3
"""The layer guard's steps (KbLayers.cmake).

KbLayers.py NINJA BUILD_DIR LIST STAMP reads the link line of every target
of a lower folder as build.ninja holds it (the words of its response files
included, the steps joined to it left out; a static library's link alone
too) and fails (1, each fault named) when a word of it is a file, an object
or an -l name of a target of the upper folder; writes STAMP when none is.

KbLayers.py --weak NM LIST STAMP, once everything is built, does the same
for the weak references of the lower folders' files (weak_calls_up).
"""
import json
import os
import re
import shlex
import subprocess
import sys


def split_words(text):
    try:
        return shlex.split(text)
    except ValueError:
        return text.split()


def words_of(command, build, depth=0):
    """The words a link command hands the linker: -Wl, and -Xlinker
    unwrapped, an @FILE replaced by the words of the file (the linker reads
    them from it). Raises LookupError naming a response file that cannot be
    read."""
    words = []
    for token in split_words(command):
        if token.startswith("-Wl,"):
            words += token[4:].split(",")
        elif token != "-Xlinker":
            words.append(token)
    expanded = []
    for word in words:
        if not word.startswith("@") or len(word) == 1:
            expanded.append(word)
            continue
        try:
            if depth > 8:
                raise OSError
            with open(os.path.join(build, word[1:]), encoding="utf-8") as f:
                expanded += words_of(f.read(), build, depth + 1)
        except OSError:
            raise LookupError(word[1:])
    return expanded


def links_up(command, build, up):
    """(upper target, how) for each word of the command that names one."""
    found = []
    try:
        words = words_of(command, build)
    except LookupError as e:
        return [(None, "its link line reads words from %s, which cannot be read before the build" % e)]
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


def unescape(text):
    """A build.ninja value as ninja reads it ($$, "$ " and $:); None when it
    refers to a variable."""
    out, i = [], 0
    while i < len(text):
        c = text[i]
        if c != "$":
            out.append(c)
            i += 1
            continue
        nxt = text[i + 1:i + 2]
        if nxt not in ("$", " ", ":"):
            return None
        out.append(nxt)
        i += 2
    return "".join(out)


def build_statements(build):
    """Each output of a build statement of build.ninja (its path joined to
    the build folder) with the statement's rule and variables."""
    with open(os.path.join(build, "build.ninja"), encoding="utf-8") as f:
        text = f.read()
    statements, current = {}, None
    for line in re.sub(r"\$\n *", "", text).split("\n"):
        if line.startswith("build "):
            outputs, rule = re.match(r"build ((?:[^:$]|\$.)*):\s*(\S+)", line).groups()
            current = {"rule": rule, "vars": {}}
            for out in re.findall(r"(?:[^ $]|\$.)+", outputs):
                if out != "|" and unescape(out) is not None:
                    statements[os.path.normpath(os.path.join(build, unescape(out)))] = current
            continue
        binding = re.match(r"  (\w+) =(?: (.*))?$", line) if current else None
        if binding:
            current["vars"][binding.group(1)] = unescape(binding.group(2) or "")
        else:
            current = None
    return statements


def the_link_itself(command, bindings):
    """The link without the steps CMake joins to it (PRE_LINK && link &&
    POST_BUILD): they run beside the link and link nothing. None when the
    command is not of that form."""
    pre, post = bindings.get("PRE_LINK", ""), bindings.get("POST_BUILD", "")
    if pre is None or post is None:
        return None
    if pre:
        rest = command[len(pre):].lstrip() if command.startswith(pre) else ""
        if not rest.startswith("&&"):
            return None
        command = rest[2:]
    if post:
        rest = command[:-len(post)].rstrip() if command.endswith(post) else ""
        if not rest.endswith("&&"):
            return None
        command = rest[:-2]
    return command


def link_commands(ninja, build, outputs):
    """The link itself of each output, as ninja would run it, with the
    generator's response file read in (ninja writes it only while it
    links)."""
    statements = build_statements(build)
    paths = [os.path.normpath(os.path.join(build, o)) for o in outputs]
    missing = [o for o, p in zip(outputs, paths) if p not in statements]
    if missing:
        sys.exit("the layer guard found no link statement in build.ninja for " + " ".join(missing))
    rules = sorted({statements[p]["rule"] for p in paths})
    run = subprocess.run([ninja, "-t", "compdb", "-x"] + rules, cwd=build, capture_output=True, text=True)
    try:
        entries = json.loads(run.stdout) if run.returncode == 0 else []
    except ValueError:
        entries = []
    commands = {}
    for entry in entries:
        if "output" in entry:
            commands[os.path.normpath(os.path.join(entry["directory"], entry["output"]))] = entry["command"]
    links = []
    for output, path in zip(outputs, paths):
        link = the_link_itself(commands[path], statements[path]["vars"]) if path in commands else None
        if link is None:
            sys.exit("the layer guard could not read the link line of %s in build.ninja: %s" % (output, run.stderr))
        links.append(link)
    return links


def read_listing(listing, lists, add):
    """The guard's listing: its rules (lower folder, upper folder) and its
    targets, each {"folder": …} with the lists named, which add(target,
    kind, path) fills from each of the target's lines."""
    rules, targets = [], {}
    with open(listing, encoding="utf-8") as f:
        for line in f.read().splitlines():
            fields = line.split("\t")
            if fields[0] == "rule":
                rules.append((fields[1], fields[2]))
            elif len(fields) == 4 and fields[3]:
                target = targets.setdefault(fields[0], dict({"folder": fields[1]}, **{n: [] for n in lists}))
                add(target, fields[2], fields[3])
    return rules, targets


def finished(failed, stamp):
    """The guard's answer: 1 with STAMP gone when a fault was named, else
    0 with STAMP written, so that the build runs the guard again until it
    passes."""
    if failed:
        if os.path.exists(stamp):
            os.remove(stamp)
        return 1
    with open(stamp, "w", encoding="utf-8"):
        pass
    return 0


def main(ninja, build, listing, stamp):
    def add(target, kind, path):
        if kind in ("link", "alone"):
            # Its own link, and a static library's link alone.
            target["links"].append(path)
        if kind != "alone":
            target["paths"].append((kind, os.path.normpath(path)))

    rules, targets = read_listing(listing, ("links", "paths"), add)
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
        lows = sorted((n, link) for n, t in targets.items() if t["folder"].startswith(lower) for link in t["links"])
        # Build.ninja names a file below the build folder relative to it.
        outputs = [link for _, link in lows]
        outputs = [os.path.relpath(o, build) if o.startswith(build + "/") else o for o in outputs]
        faults = []
        commands = link_commands(ninja, build, outputs) if outputs else []
        for (name, _), command in zip(lows, commands):
            for target, how in links_up(command, build, up):
                if target is None:
                    faults.append("%s: %s" % (name, how))
                else:
                    faults.append("%s links %s (%s)" % (name, target, how))
        if faults:
            print("A target under %s links one under %s, which is built on it (its link line in build.ninja):"
                  % (lower, upper), file=sys.stderr)
            print("".join("  %s\n" % f for f in sorted(set(faults))), end="", file=sys.stderr)
            print("Move what both need into %s or below it (Base/ holds the project's own low-level code)."
                  % lower, file=sys.stderr)
            failed = True
    return finished(failed, stamp)


def symbols(nm, paths, options):
    """{path: {(type letter, name)}} of what nm lists for the files with these
    options (versions cut off; an archive's members under the archive);
    raises LookupError naming a file that is not there."""
    found = {p: set() for p in paths}
    for path in paths:
        if not os.path.isfile(path):
            raise LookupError(path)
    # A few nm at once: the objects' tables are large.
    size = max(1, min(500, -(-len(paths) // 4)))
    runs = [subprocess.Popen([nm, "-A"] + options + paths[start:start + size], stdout=subprocess.PIPE,
                             stderr=subprocess.DEVNULL, text=True) for start in range(0, len(paths), size)]
    for run in runs:
        for line in run.communicate()[0].splitlines():
            # "file[:member]:[value] type name"
            words = line.rsplit(None, 2)
            if len(words) == 3 and len(words[1]) == 1:
                where = words[0].split(":")[0]
                if where in found:
                    found[where].add((words[1], words[2].split("@")[0]))
    return found


def demangled(names):
    """Each name as a person reads it, where c++filt is there."""
    try:
        run = subprocess.run(["c++filt"], input="\n".join(names), capture_output=True, text=True)
        lines = run.stdout.splitlines()
        if run.returncode == 0 and len(lines) == len(names):
            return dict(zip(names, lines))
    except OSError:
        pass
    return {n: n for n in names}


def weak_calls_up(nm, listing, stamp):
    """KbLayers.py --weak NM LIST STAMP: a weak undefined symbol of a file of
    a lower folder (a library, a program; an object library's objects) that
    an object of an upper target defines (hidden or not) is a call up that
    --no-undefined lets pass: the upper definition fills it wherever both
    are loaded or linked together. Fails (1, each named) when there is one;
    writes STAMP when none is."""
    rules, targets = read_listing(listing, ("file", "object"), lambda t, kind, path: t[kind].append(path))
    # What is linked below: a target's file, an object library's objects;
    # what is defined above: the objects. Each file is read once.
    used = {n: t["file"] or t["object"] for n, t in targets.items()
            if any(t["folder"].startswith(lower) for lower, _ in rules)}
    ups = [t for t in targets.values() if any(t["folder"].startswith(upper) for _, upper in rules)]
    try:
        defines = symbols(nm, sorted({o for t in ups for o in t["object"]}), ["--defined-only", "--extern-only"])
        uses = symbols(nm, sorted({p for paths in used.values() for p in paths}), ["--undefined-only"])
    except LookupError as e:
        print("The layer guard cannot read %s, which the build made" % e, file=sys.stderr)
        return 1
    failed = False
    for lower, upper in rules:
        ups = {n: t for n, t in targets.items() if t["folder"].startswith(upper)}
        lows = {n: paths for n, paths in used.items() if targets[n]["folder"].startswith(lower)}
        defined = {}
        for name, t in sorted(ups.items()):
            for path in t["object"]:
                for _, symbol in defines[path]:
                    defined.setdefault(symbol, name)
        calls = sorted({(name, symbol) for name, paths in lows.items() for path in paths
                        for kind, symbol in uses[path] if kind in "wv" and symbol in defined})
        if not calls:
            continue
        shown = demangled(sorted({symbol for _, symbol in calls}))
        print("A target under %s calls one under %s by a weak reference, which its link lets pass "
              "and the upper definition fills wherever both are loaded or linked:" % (lower, upper), file=sys.stderr)
        print("".join("  %s: %s, which %s defines\n" % (name, shown[symbol], defined[symbol])
                      for name, symbol in calls), end="", file=sys.stderr)
        print("Move what both need into %s or below it." % lower, file=sys.stderr)
        failed = True
    return finished(failed, stamp)


if __name__ == "__main__":
    if sys.argv[1:2] == ["--weak"]:
        sys.exit(weak_calls_up(*sys.argv[2:]))
    sys.exit(main(*sys.argv[1:]))
