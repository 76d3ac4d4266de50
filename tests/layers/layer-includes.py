#!/usr/bin/env python3
"""Each layer of src/ sees the folders of the layers under it, and no other.

Usage: layer-includes.py BUILD_DIR SOURCE_DIR

For every layer, a one-line file is compiled with the compile command of a real source file of
that layer (from BUILD_DIR/compile_commands.json, with its include folders and flags):
  - for every folder of src/ the layer must not see, `#include "folder/Header.h"` must fail,
    and fail because that header is not found (any other failure is a broken check, not a
    pass);
  - one file that includes a header of every folder the layer may see must compile, so the
    commands are sound and the failures above are not the check's own.
The table below is the layering as it is meant to be; a link that lets a layer see more, or
less, fails here. Exit status 0 when every layer holds, 1 otherwise.
"""
import json
import os
import shlex
import subprocess
import sys
import tempfile

# layer: (its own folders, the layers it builds on)
LAYERS = {
    "tavrel_core": (["sign", "feed", "settings", "race"], []),
    "tavrel_io": (["io"], ["tavrel_core"]),
    "tavrel_platform": (["platform"], []),
    "tavrel_controls": (["controls"], ["tavrel_platform", "tavrel_core"]),
    "tavrel_dialogs": (["dialogs"], ["tavrel_controls", "tavrel_io"]),
    "tavrel_net": (["net"], []),
    "tavrel_panel": (["panel"], ["tavrel_core", "tavrel_net"]),
    "tavrel_headless": (["headless"], ["tavrel_io", "tavrel_panel"]),
    "tavrel_console": (["app", "manual"], ["tavrel_dialogs", "tavrel_io", "tavrel_panel"]),
}


def visible(layer):
    own, below = LAYERS[layer]
    seen = set(own)
    for lower in below:
        seen |= visible(lower)
    return seen


def probe_command(entry, probe):
    """The entry's compile command for the probe file instead of its source: syntax only."""
    args = entry["arguments"] if "arguments" in entry else shlex.split(entry["command"])
    if os.path.basename(args[0]) == "ccache":
        args = args[1:]
    out, skip = [], False
    for i, arg in enumerate(args):
        if skip:
            skip = False
            continue
        if arg in ("-o", "-MT", "-MF", "-MQ"):
            skip = True
            continue
        if arg in ("-c", "-MD", "-MMD") or arg == entry["file"] or (i > 0 and arg.endswith(entry["file"])):
            continue
        out.append(arg)
    return out + ["-fsyntax-only", "-x", "c++", probe]


def compile_probe(entry, text, where):
    probe = os.path.join(where, "probe.cpp")
    with open(probe, "w", encoding="utf-8") as f:
        f.write(text)
    run = subprocess.run(probe_command(entry, probe), cwd=entry["directory"], capture_output=True, text=True)
    return run.returncode, run.stdout + run.stderr


def main():
    build, source = (os.path.abspath(a) for a in sys.argv[1:3])
    src = os.path.join(source, "src")
    with open(os.path.join(build, "compile_commands.json"), encoding="utf-8") as f:
        entries = json.load(f)
    # One header of each folder of src/ (a folder with none cannot be included).
    headers = {}
    for folder in sorted(os.listdir(src)):
        path = os.path.join(src, folder)
        if os.path.isdir(path):
            found = sorted(n for n in os.listdir(path) if n.endswith(".h"))
            if found:
                headers[folder] = f"{folder}/{found[0]}"
    known = {folder for own, _ in LAYERS.values() for folder in own}
    failures = []
    if set(headers) - known:
        failures.append(f"folders of src/ in no layer of this check: {sorted(set(headers) - known)}")
    with tempfile.TemporaryDirectory() as where:
        for layer, (own, _) in LAYERS.items():
            prefix = os.path.join(src, own[0]) + os.sep
            entry = next((e for e in entries if e["file"].startswith(prefix) and e["file"].endswith(".cpp")
                          and os.path.basename(e["file"]) != "main.cpp"), None)
            if entry is None:
                failures.append(f"{layer}: no compile command of a source file in src/{own[0]}")
                continue
            sees = visible(layer)
            right = "".join(f'#include "{headers[f]}"\n' for f in sorted(sees) if f in headers)
            status, said = compile_probe(entry, right, where)
            if status != 0:
                failures.append(f"{layer} does not compile what it may include:\n{right}{said}")
                continue
            for folder in sorted(set(headers) - sees):
                header = headers[folder]
                status, said = compile_probe(entry, f'#include "{header}"\n', where)
                if status == 0:
                    failures.append(f"{layer} compiles #include \"{header}\", a layer it must not see")
                elif f"{header}: No such file or directory" not in said:
                    failures.append(f"{layer}: #include \"{header}\" failed for another reason:\n{said}")
            print(f"{layer}: sees {', '.join(sorted(sees))}; not {', '.join(sorted(set(headers) - sees))}")
    for failure in failures:
        print(f"FAIL {failure}", file=sys.stderr)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
