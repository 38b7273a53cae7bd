#!/usr/bin/env bash
# Installs the Debian packages the project needs (only those missing), then configures and
# builds it. Usage: scripts/setup.sh [build-dir] [extra cmake args...]
set -euo pipefail
cd "$(dirname "$0")/.."

packages=(cmake g++ make qtbase5-dev qttools5-dev qttools5-dev-tools
          libkf5contacts-dev libkf5calendarcore-dev libzip-dev zlib1g-dev pkg-config
          libheif-dev libavformat-dev libavcodec-dev libswscale-dev libavutil-dev libraw-dev
          qt5-image-formats-plugins qtpdf5-dev libssl-dev libprotobuf-dev protobuf-compiler)
scripts/install-packages.sh "${packages[@]}"

build_dir="${1:-build}"
shift || true
cmake -S . -B "$build_dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@"
cmake --build "$build_dir" -j2
