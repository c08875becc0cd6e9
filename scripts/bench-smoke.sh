#!/usr/bin/env bash
# Runs every benchmark once with a tiny iteration count, so that they keep building and
# running; the figures mean nothing here and nothing is compared with a limit.
#   bash scripts/bench-smoke.sh          (BUILD_DIR=build, built by scripts/test.sh)
set -euo pipefail
cd "$(dirname "$0")/.."

BUILD_DIR=${BUILD_DIR:-build}
cmake --build "$BUILD_DIR" --target bench_controlmanager bench_messages bench_host

if [ "$(id -u)" -eq 0 ]; then
    export QTWEBENGINE_DISABLE_SANDBOX=1
fi
export QTWEBENGINE_CHROMIUM_FLAGS="${QTWEBENGINE_CHROMIUM_FLAGS:---disable-gpu}"
export XDG_RUNTIME_DIR="${XDG_RUNTIME_DIR:-$(mktemp -d)}"
chmod 700 "$XDG_RUNTIME_DIR"
export TARN_BENCH_SMOKE=1

bench="$BUILD_DIR/bench"
QT_QPA_PLATFORM=offscreen "$bench/controls/bench_controlmanager" --benchmark_min_time=0 \
    --benchmark_filter='IgnoredEvent|/100/'
QT_QPA_PLATFORM=offscreen "$bench/messages/bench_messages"
QT_QPA_PLATFORM=offscreen "$bench/host/bench_host" --load
xvfb-run -a -s "-screen 0 1280x1024x24" "$bench/host/bench_host" --web
