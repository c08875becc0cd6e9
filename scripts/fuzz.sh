#!/usr/bin/env bash
# Builds the libFuzzer targets of fuzz/ with Clang (ASan and UBSan on) and runs
# each one for a short fixed time on its seed corpus. A crash, a sanitizer
# finding or a broken invariant fails the run.
#   bash scripts/fuzz.sh                  (FUZZ_SECONDS=10 per target)
#   FUZZ_SECONDS=600 bash scripts/fuzz.sh fuzz_stores
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/ensure-deps.sh

CXX_FUZZ=${CXX_FUZZ:-$(command -v clang++-14 || command -v clang++ || true)}
if [ -z "$CXX_FUZZ" ]; then
    echo "fuzz.sh: no clang++ found (install clang-14)" >&2
    exit 1
fi

BUILD_DIR=${FUZZ_BUILD_DIR:-build-fuzz}
JOBS=${JOBS:-$(nproc)}
SECONDS_PER_TARGET=${FUZZ_SECONDS:-10}
TARGETS=(fuzz_policy fuzz_stores fuzz_appdesc fuzz_replies fuzz_bubbletext fuzz_controlurl fuzz_filename)
if [ $# -gt 0 ]; then
    TARGETS=("$@")
fi

LAUNCHER=()
if command -v ccache >/dev/null; then
    LAUNCHER=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi
cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_CXX_COMPILER="$CXX_FUZZ" "${LAUNCHER[@]}" \
    -DTARN_FUZZ=ON -DTARN_BUILD_TESTS=OFF -DTARN_BUILD_BENCHMARKS=OFF -DTARN_BUILD_TOOLS=OFF
# Only the targets: the shared module cannot link against the fuzzer's runtime.
cmake --build "$BUILD_DIR" -j"$JOBS" --target "${TARGETS[@]}"

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=0:abort_on_error=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-halt_on_error=1:print_stacktrace=1}
export QT_QPA_PLATFORM=offscreen

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
status=0
for target in "${TARGETS[@]}"; do
    # New inputs go to a scratch copy; the seeds in the repository stay as they are.
    mkdir -p "$work/$target"
    cp fuzz/corpus/"$target"/* "$work/$target/"
    echo "== $target (${SECONDS_PER_TARGET} s)"
    if ! "$BUILD_DIR/fuzz/$target" -max_total_time="$SECONDS_PER_TARGET" -timeout=10 \
        -rss_limit_mb=4096 -dict=fuzz/json.dict -artifact_prefix="$BUILD_DIR/$target-" \
        -print_final_stats=1 "$work/$target" >"$work/$target.log" 2>&1; then
        tail -n 60 "$work/$target.log"
        echo "fuzz.sh: $target found a fault; the input is in $BUILD_DIR/$target-*" >&2
        status=1
    else
        grep -E "stat::number_of_executed_units|Done" "$work/$target.log" | tail -n 2 || true
    fi
done
exit $status
