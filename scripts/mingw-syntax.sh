#!/usr/bin/env bash
# Windows guard runnable on Linux: every project source compiled with the MinGW-w64 compiler
# (-fsyntax-only) against the same Qt headers, so unguarded POSIX code fails here, not on
# the Windows build. Qt's own platform switches follow the target (_WIN32), and the mkspec
# include is swapped for win32-g++. Needs a configured and built tree for the compile
# commands and the moc outputs; nothing is linked or run.
#   bash scripts/mingw-syntax.sh [BUILD_DIR]     (default: build)
set -euo pipefail
cd "$(dirname "$0")/.."

BUILD_DIR=${1:-build}
JOBS=${JOBS:-$(nproc)}
# The POSIX thread model: the default win32 one of Debian's GCC has no std::thread, which
# cpp-httplib needs; MSVC and MSYS2's MinGW both have it.
CXX_MINGW=${CXX_MINGW:-$(command -v x86_64-w64-mingw32-g++-posix || command -v x86_64-w64-mingw32-g++)}

if [ ! -f "$BUILD_DIR/compile_commands.json" ]; then
    echo "mingw-syntax: $BUILD_DIR/compile_commands.json missing; configure and build first" >&2
    exit 2
fi

# Headers of the third-party libraries the sources include, without the rest of /usr/include
# (whose glibc headers would hide the very faults this looks for).
extra=$(mktemp -d)
trap 'rm -rf "$extra"' EXIT
for h in httplib.h benchmark; do
    if [ -e "/usr/include/$h" ]; then
        ln -s "/usr/include/$h" "$extra/$h"
    fi
done

python3 - "$BUILD_DIR/compile_commands.json" "$PWD" "$extra" "$CXX_MINGW" >"$extra/commands" <<'PY'
import json, os, shlex, sys

commands, source_root, extra, compiler = sys.argv[1:5]
build_root = os.path.dirname(os.path.abspath(commands))
drop_prefix = ("-o", "-c", "-MD", "-MT", "-MF", "-fPIC", "-fsanitize", "-fvisibility",
               "-fno-omit-frame-pointer", "-W", "--param", "-DCPPHTTPLIB_")
for entry in json.load(open(commands)):
    source = os.path.abspath(entry["file"])
    # Generated code (moc, rcc) is not ours; everything under the source tree is.
    if source.startswith(build_root + os.sep) or not source.startswith(source_root + os.sep):
        continue
    args = entry.get("arguments") or shlex.split(entry["command"])
    out = [compiler, "-fsyntax-only", "-w", "-isystem", extra]
    i = 1
    while i < len(args):
        a = args[i]
        if a in ("-o", "-MT", "-MF"):
            i += 2
            continue
        if a == "-c" or a == source or a == entry["file"] or a.startswith(drop_prefix):
            i += 1
            continue
        if a.endswith("/mkspecs/linux-g++"):
            a = a[: -len("linux-g++")] + "win32-g++"
        out.append(a)
        i += 1
    out.append(source)
    os.chdir(entry["directory"])
    print("cd " + shlex.quote(entry["directory"]) + " && " + shlex.join(out))
PY

count=$(wc -l <"$extra/commands")
failed=0
# One line per source; each prints its errors and the file it came from.
if ! tr '\n' '\0' <"$extra/commands" | xargs -0 -P "$JOBS" -I{} bash -c '{} || { echo "mingw-syntax: FAILED: ${0##* }"; exit 1; }' {}; then
    failed=1
fi
if [ "$failed" -ne 0 ]; then
    echo "mingw-syntax: unguarded platform code (see above)" >&2
    exit 1
fi
echo "mingw-syntax: $count sources pass with $CXX_MINGW"
