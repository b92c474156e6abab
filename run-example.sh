#!/usr/bin/env bash
# Builds Zelkor and runs its main job on the example contest in examples/.
set -euo pipefail
cd "$(dirname "$0")"
./scripts/bootstrap.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
ninja -C build -j "$(nproc)" >/dev/null
exec ./examples/run.sh build/bin/zelkor-cli
