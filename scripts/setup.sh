#!/usr/bin/env bash
# Installs every Debian package that building, testing and running Quillmere needs.
set -euo pipefail
export DEBIAN_FRONTEND=noninteractive
SUDO=""
if [ "$(id -u)" != 0 ]; then SUDO=sudo; fi
$SUDO apt-get update -q
$SUDO apt-get install -y -q --no-install-recommends \
  build-essential cmake ninja-build pkg-config git ca-certificates \
  libsqlite3-dev libssl-dev libicu-dev \
  libimgui-dev libglfw3-dev libgl-dev libstb-dev \
  libx11-dev libxss-dev libxres-dev libx11-xcb-dev libxcb-screensaver0-dev libxcb-res0-dev \
  libdbus-1-dev dbus-daemon \
  fonts-dejavu-core fonts-droid-fallback fonts-nanum \
  googletest libgtest-dev libgmock-dev libbenchmark-dev \
  xvfb xauth xdotool imagemagick x11-utils xterm openbox \
  libcurl4-openssl-dev nlohmann-json3-dev libcpp-httplib-dev xclip libglib2.0-bin \
  clang-14 libfuzzer-14-dev \
  faketime
