#!/usr/bin/env bash
# Runs a test program inside a D-Bus session of its own with an AT-SPI bus, so that
# accessibility events reach it the way they reach a screen reader:
#   atspi-session.sh <program> [arguments...]
set -euo pipefail

if [ -z "${TARN_IN_ATSPI_SESSION:-}" ]; then
    export TARN_IN_ATSPI_SESSION=1
    exec dbus-run-session -- "$0" "$@"
fi

/usr/libexec/at-spi-bus-launcher --launch-immediately &
launcher=$!
trap 'kill "$launcher" 2>/dev/null || true' EXIT
# The bus is there once the launcher answers on the session bus (at most 10 s).
for _ in $(seq 100); do
    if dbus-send --session --dest=org.a11y.Bus --print-reply /org/a11y/bus \
        org.a11y.Bus.GetAddress >/dev/null 2>&1; then
        break
    fi
    sleep 0.1
done
export QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1
"$@"
