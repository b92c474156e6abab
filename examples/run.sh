#!/usr/bin/env bash
# Runs Zelkor's main job on the example contest: usage: examples/run.sh PATH/TO/zelkor-cli
set -euo pipefail
cli=$1
here=$(cd "$(dirname "$0")" && pwd)
# Judging from the terminal arrives with the judge engine; until then this
# shows what the command-line program offers.
"$cli" help
