#!/usr/bin/env python3
"""The tree's structural rules, checked on every test run.

  check-tree.py LAYERS QT_INCLUDE_DIR [--clang-format BIN] [--root DIR]

1. Layers: a core library (one whose own links and everything they reach
   include no Widgets, Gui, PrintSupport or QScintilla) includes no header of
   those modules, directly or through our own headers. A library named *_core
   must be such a library.
2. Platform: outside files named *_posix.* / *_win.* no platform header is
   included and no platform macro is tested; src/common/cPlatform.h holds the
   one platform switch.
3. Format: every C++ file of the tree is as clang-format leaves it.

LAYERS is written by CMake: one line per library,
  name <TAB> source dir <TAB> links, comma-separated <TAB> sources, comma-separated
Exits 1 and names every offence when a rule is broken.
"""
import argparse
import os
import re
import subprocess
import sys

GUI_MODULES = ("QtWidgets", "QtGui", "QtPrintSupport", "QtOpenGLWidgets")
GUI_LINKS = {"Qt6::Widgets", "Qt6::Gui", "Qt6::PrintSupport", "Qt6::OpenGLWidgets", "Velmar::QScintilla"}

PLATFORM_HEADERS = re.compile(
    r"^\s*#\s*include\s*<("
    r"windows|winbase|winioctl|winsock2|io|direct|shlobj|shellapi|tlhelp32|setupapi|"
    r"unistd|termios|pty|fcntl|poll|dirent|pwd|grp|dlfcn|pthread|sched|signal|spawn|utmp|libgen|"
    r"(sys|linux|arpa|netinet|asm)/[^>]+"
    r")(\.h)?>")
PLATFORM_MACROS = re.compile(r"\b(Q_OS_[A-Z0-9_]+|_WIN32|_WIN64|__linux__|__APPLE__|_MSC_VER)\b")
PLATFORM_SWITCH = "src/common/cPlatform.h"
INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]')


def platform_file(path):
    base = os.path.basename(path)
    return re.search(r"_(posix|win)\.(cpp|h)$", base) is not None


def tracked_sources(root):
    try:
        out = subprocess.run(["git", "-C", root, "ls-files", "*.cpp", "*.h"], check=True,
                             capture_output=True, text=True).stdout
        return [p for p in out.splitlines() if p]
    except (OSError, subprocess.CalledProcessError):
        files = []
        for top in ("src", "tools", "tests", "bench", "fuzz"):
            for d, _, names in os.walk(os.path.join(root, top)):
                files += [os.path.relpath(os.path.join(d, n), root) for n in names if n.endswith((".cpp", ".h"))]
        return files


def gui_header_names(qt_include):
    names = set()
    for module in GUI_MODULES:
        d = os.path.join(qt_include, module)
        if os.path.isdir(d):
            names.update(n for n in os.listdir(d) if n.startswith("Q") and "." not in n)
    return names


def read_layers(path):
    libs = {}
    with open(path, encoding="utf-8") as f:
        for line in f:
            parts = line.rstrip("\n").split("\t")
            if len(parts) != 4:
                continue
            name, srcdir, links, sources = parts
            srcs = []
            for s in filter(None, sources.split(",")):
                srcs.append(s if os.path.isabs(s) else os.path.join(srcdir, s))
            libs[name] = {"dir": srcdir, "links": [l for l in links.split(",") if l], "sources": srcs}
    return libs


def gui_reach(libs):
    """Libraries that link a GUI module, directly or through another of ours."""
    memo = {}

    def reaches(name, seen):
        if name in memo:
            return memo[name]
        if name in GUI_LINKS:
            return True
        lib = libs.get(name)
        if lib is None or name in seen:
            return False
        seen = seen | {name}
        r = any(reaches(l, seen) for l in lib["links"])
        memo[name] = r
        return r

    return {n for n in libs if reaches(n, set())}


def index_headers(root, files):
    by_name = {}
    for p in files:
        if p.endswith(".h"):
            by_name.setdefault(os.path.basename(p), []).append(os.path.join(root, p))
    return by_name


def gui_includes(path, gui_names, headers, seen, chain):
    """(chain, header) for every GUI header reached from path through our headers."""
    found = []
    if path in seen:
        return found
    seen.add(path)
    try:
        with open(path, encoding="utf-8", errors="replace") as f:
            lines = f.readlines()
    except OSError:
        return found
    for line in lines:
        m = INCLUDE.match(line)
        if not m:
            continue
        target = m.group(2)
        first = target.split("/")[0]
        base = os.path.basename(target)
        if first in GUI_MODULES or first == "Qsci" or (m.group(1) == "<" and "/" not in target and base in gui_names):
            found.append((chain + [path], target))
            continue
        if m.group(1) == '"':
            local = os.path.normpath(os.path.join(os.path.dirname(path), target))
            candidates = [local] if os.path.exists(local) else headers.get(base, [])
            for c in candidates[:1]:
                found += gui_includes(c, gui_names, headers, seen, chain + [path])
    return found


def check_layers(root, libs, gui_names, files):
    problems = []
    gui = gui_reach(libs)
    headers = index_headers(root, files)
    for name, lib in sorted(libs.items()):
        if name in gui:
            if name.endswith("_core"):
                problems.append(f"{name}: a core library links a GUI module "
                                f"({', '.join(l for l in lib['links'] if l in GUI_LINKS or l in gui)})")
            continue
        seen = set()
        for src in lib["sources"]:
            if not src.endswith((".cpp", ".h")):
                continue
            units = [src]
            header = os.path.splitext(src)[0] + ".h"
            if os.path.exists(header):
                units.append(header)
            for unit in units:
                for chain, target in gui_includes(unit, gui_names, headers, seen, []):
                    via = " -> ".join(os.path.relpath(c, root) for c in chain)
                    problems.append(f"{name} is a core library but {via} includes <{target}>")
    return problems


def check_platform(root, files):
    problems = []
    for rel in files:
        if not rel.startswith(("src/", "tools/")) or platform_file(rel) or rel == PLATFORM_SWITCH:
            continue
        with open(os.path.join(root, rel), encoding="utf-8", errors="replace") as f:
            for n, line in enumerate(f, 1):
                if PLATFORM_HEADERS.match(line):
                    problems.append(f"{rel}:{n}: platform header outside a *_posix/*_win file: {line.strip()}")
                elif line.lstrip().startswith("#") and PLATFORM_MACROS.search(line):
                    problems.append(f"{rel}:{n}: platform test outside {PLATFORM_SWITCH} and the "
                                    f"*_posix/*_win files: {line.strip()}")
    return problems


def check_format(root, files, clang_format):
    problems = []
    for i in range(0, len(files), 50):
        batch = [os.path.join(root, p) for p in files[i:i + 50]]
        r = subprocess.run([clang_format, "--dry-run", "--Werror"] + batch, capture_output=True, text=True)
        if r.returncode != 0:
            for line in r.stderr.splitlines():
                if ": error:" in line:
                    problems.append(os.path.relpath(line.split(":")[0], root) + ": not formatted (clang-format)")
    return sorted(set(problems))


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("layers")
    ap.add_argument("qt_include")
    ap.add_argument("--clang-format", required=True, help="clang-format 14, the version the tree is formatted with")
    ap.add_argument("--root", default=os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
    a = ap.parse_args()
    files = tracked_sources(a.root)
    libs = read_layers(a.layers)
    gui_names = gui_header_names(a.qt_include)
    if not libs or not gui_names:
        print("check-tree: nothing to check (no library list or no Qt headers found)", file=sys.stderr)
        return 1
    problems = check_layers(a.root, libs, gui_names, files) + check_platform(a.root, files)
    if not os.path.isfile(a.clang_format):
        problems.append(f"clang-format not found ({a.clang_format or 'none given'}): "
                        "scripts/install-deps.sh installs clang-format-14")
    else:
        problems += check_format(a.root, files, a.clang_format)
    for p in problems:
        print(p)
    print(f"check-tree: {len(libs)} libraries, {len(files)} files: "
          f"{'no problems' if not problems else str(len(problems)) + ' problem(s)'}")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
