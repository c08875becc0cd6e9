#!/usr/bin/env bash
# Builds everything and runs the whole test suite under a virtual X display.
#   bash scripts/test.sh            (BUILD_DIR=build, all tests)
#   BUILD_DIR=build-asan CMAKE_ARGS=-DTARN_SANITIZE=ON bash scripts/test.sh
#   bash scripts/test.sh -R popups  (extra arguments go to ctest)
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/ensure-deps.sh

BUILD_DIR=${BUILD_DIR:-build}
JOBS=${JOBS:-$(nproc)}
# shellcheck disable=SC2086
cmake -S . -B "$BUILD_DIR" -G Ninja ${CMAKE_ARGS:-}
cmake --build "$BUILD_DIR" -j"$JOBS"

# QtWebEngine's sandbox cannot start as root; ordinary users keep it.
if [ "$(id -u)" -eq 0 ]; then
    export QTWEBENGINE_DISABLE_SANDBOX=1
fi
export QTWEBENGINE_CHROMIUM_FLAGS="${QTWEBENGINE_CHROMIUM_FLAGS:---disable-gpu}"
export XDG_RUNTIME_DIR="${XDG_RUNTIME_DIR:-$(mktemp -d)}"
chmod 700 "$XDG_RUNTIME_DIR"

cd "$BUILD_DIR"
xvfb-run -a -s "-screen 0 1280x1024x24" \
    ctest --output-on-failure --timeout 120 -j"$JOBS" "$@"
