#!/usr/bin/env bash
# Installs what is missing, builds in Release and starts the program against the simulated box.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
cmake -S . -B build-release -G Ninja -DCMAKE_BUILD_TYPE=Release -DTOLMERA_TESTS=OFF -DTOLMERA_BENCH=OFF
cmake --build build-release
link="$PWD/build-release/COM1"
./build-release/bin/boxsim --link "$link" &
sim=$!
trap 'kill $sim 2>/dev/null; wait $sim 2>/dev/null || true' EXIT
for _ in $(seq 50); do [ -e "$link" ] && break; sleep 0.1; done
TOLMERA_COM1="$link" ./build-release/bin/tolmera
