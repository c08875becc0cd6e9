#!/usr/bin/env bash
# Makes sure the Debian 12 packages the build, the tests and the demo need are
# installed. As root it installs what is missing with apt-get; otherwise it
# prints the exact command to run and fails.
set -euo pipefail

PACKAGES=(
    build-essential cmake ninja-build pkg-config
    qtbase5-dev qtwebengine5-dev libqt5xml5 libqt5svg5-dev
    libcpp-httplib-dev libgtest-dev libbenchmark-dev
    xvfb xauth xdotool imagemagick fonts-wqy-microhei
    chromium
    # the screen-reader test: its own D-Bus session with an AT-SPI bus
    dbus-daemon dbus-bin at-spi2-core
    # Qt 6 (TARN_QT_MAJOR=6): Core, Gui, Widgets, Network, Xml, Test and the platform
    # plug-ins come with the base, QTextCodec with 5compat.
    qt6-base-dev qt6-webengine-dev qt6-5compat-dev
    # CI: the sanitizer and fuzzing builds, the MinGW syntax guard and its driver.
    clang-14 libfuzzer-14-dev libclang-rt-14-dev g++-mingw-w64-x86-64-posix python3
)

missing=()
for p in "${PACKAGES[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
        missing+=("$p")
    fi
done

if [ ${#missing[@]} -eq 0 ]; then
    exit 0
fi

if [ "$(id -u)" -eq 0 ]; then
    echo "Installing: ${missing[*]}"
    export DEBIAN_FRONTEND=noninteractive
    apt-get update -qq
    apt-get install -y -qq --no-install-recommends "${missing[@]}"
else
    echo "Missing packages: ${missing[*]}" >&2
    echo "Install them with:" >&2
    echo "  sudo apt-get install ${missing[*]}" >&2
    exit 1
fi
