#!/usr/bin/env bash
# Judges the example contest in examples/ and prints the score table.
# Usage: examples/run.sh PATH/TO/zelkor-cli
set -euo pipefail
cli=$1
here=$(cd "$(dirname "$0")" && pwd)
echo "Judging examples/contestants on examples/tasks ..." >&2
"$cli" judge --tasks "$here/tasks" --contestants "$here/contestants"
cat >&2 <<'LEGEND'

✓ score   judged        ℱ  compile error
∄         no solution   ⚠  judging failed (the details say why)
Details of every test:  zelkor-cli judge ... --save result.contest
                        zelkor-cli show result.contest
LEGEND
