#!/usr/bin/env bash
# The demo in one command: installs what is missing, builds, starts the
# development server on a free loopback port, writes the host's
# Config/OperationServerConfig.ini pointing at it, pushes the sample messages
# for both demo accounts and starts the demo host. Closing the host stops the
# server.
#
#   scripts/demo.sh            the demo (needs a display)
#   scripts/demo.sh --check    no interaction: start everything, let the host
#                              come up and quit, check the server is still up
#                              (under Xvfb when there is no display)
#   scripts/demo.sh --serve    server, configuration and messages only; runs
#                              until Ctrl+C, for starting the host by hand
#   --keep-data                keep the demo's message data of the last run
#                              (shown messages stay shown)
#
# Environment: TARN_BUILD_DIR (default build/), TARN_DEMO_HOME (default
# <build>/demo-home: the data location, the request log, the server output).
set -euo pipefail

ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
BUILD=${TARN_BUILD_DIR:-$ROOT/build}
MODE=demo
KEEP_DATA=0
for arg in "$@"; do
    case "$arg" in
        --check) MODE=check ;;
        --serve) MODE=serve ;;
        --keep-data) KEEP_DATA=1 ;;
        -h|--help) sed -n '2,18p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
        *) echo "demo.sh: unknown option $arg (see --help)" >&2; exit 2 ;;
    esac
done

bash "$ROOT/scripts/ensure-deps.sh"

if [ ! -f "$BUILD/CMakeCache.txt" ]; then
    cmake -S "$ROOT" -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
fi
cmake --build "$BUILD" --target TarnOperationMessage64 tarn-devserver tarn-push tarn-demo-host

DEVSERVER="$BUILD/devserver/tarn-devserver"
PUSH="$BUILD/tools/tarn-push/tarn-push"
HOST="$BUILD/demo/tarn-demo-host"
SAMPLES="$ROOT/demo/samples"
DEMO_HOME=${TARN_DEMO_HOME:-$BUILD/demo-home}
HOST_CONFIG="$(dirname "$HOST")/Config/OperationServerConfig.ini"
ACCOUNTS=(ann ben)

# The module keeps its files under the parent of the host's data location; a
# data home of the demo's own keeps the user's real data out of it.
export XDG_DATA_HOME="$DEMO_HOME/data"
MESSAGE_ROOT="$XDG_DATA_HOME/Harrow/Quill6/OperationMessage"
if [ "$KEEP_DATA" -eq 0 ]; then
    rm -rf "$DEMO_HOME"
fi
# The module never creates directories: the message root and each account's
# directory must exist before it runs.
for account in "${ACCOUNTS[@]}"; do
    mkdir -p "$MESSAGE_ROOT/$account"
done
mkdir -p "$MESSAGE_ROOT/local/user"

SERVER_OUT="$DEMO_HOME/devserver.out"
REQUEST_LOG="$DEMO_HOME/requests.jsonl"
: > "$SERVER_OUT"
# Every request the server receives shows in this terminal and in $SERVER_OUT.
"$DEVSERVER" --port 0 --content "$SAMPLES" --log "$REQUEST_LOG" \
    --host-config "$HOST_CONFIG" > >(tee "$SERVER_OUT" | sed -u 's/^/[devserver] /') 2>&1 &
SERVER_PID=$!
stop_server() {
    if kill -0 "$SERVER_PID" 2>/dev/null; then
        kill "$SERVER_PID" 2>/dev/null || true
        wait "$SERVER_PID" 2>/dev/null || true
    fi
}
trap stop_server EXIT
trap 'exit 130' INT TERM

BASE=
for _ in $(seq 1 100); do
    BASE=$(sed -n '1s/^listening on //p' "$SERVER_OUT")
    [ -n "$BASE" ] && break
    if ! kill -0 "$SERVER_PID" 2>/dev/null; then
        # Its one line has already come through the [devserver] output above.
        echo "demo.sh: the development server did not start" >&2
        exit 1
    fi
    sleep 0.1
done
if [ -z "$BASE" ]; then
    echo "demo.sh: the development server did not report its port" >&2
    exit 1
fi

# The policies name the server as {{SERVER}}; its port is known only now.
POLICIES="$DEMO_HOME/policies"
mkdir -p "$POLICIES"
for policy in "$SAMPLES"/policies/*.json; do
    sed "s|{{SERVER}}|$BASE|g" "$policy" > "$POLICIES/$(basename "$policy")"
done
for account in "${ACCOUNTS[@]}"; do
    "$PUSH" add --account "$account" "$POLICIES"/*.json > /dev/null
done

echo "Development server: $BASE (pid $SERVER_PID)"
echo "  requests logged to $REQUEST_LOG"
echo "  server output in   $SERVER_OUT"
echo "Host configuration:  $HOST_CONFIG"
echo "Message data:        $MESSAGE_ROOT (module log: $MESSAGE_ROOT/messageLog.txt)"
echo "Pushed for ${ACCOUNTS[*]}:"
"$PUSH" list --account "${ACCOUNTS[0]}" | sed 's/^/  /'

case "$MODE" in
    serve)
        echo "Start the host with:"
        echo "  XDG_DATA_HOME=$XDG_DATA_HOME $HOST"
        echo "Ctrl+C stops the server."
        wait "$SERVER_PID"
        ;;
    check)
        run=("$HOST" --check)
        if [ -z "${DISPLAY:-}" ]; then
            run=(xvfb-run -a "${run[@]}")
        fi
        "${run[@]}"
        if ! kill -0 "$SERVER_PID" 2>/dev/null; then
            echo "demo.sh: the development server stopped early" >&2
            exit 1
        fi
        echo "demo.sh: check passed"
        ;;
    demo)
        if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
            echo "demo.sh: no display; run under a desktop session, or use --check" >&2
            exit 1
        fi
        "$HOST"
        ;;
esac
