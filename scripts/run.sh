#!/usr/bin/env bash
# Builds Caixolo and starts it on its default database (dbBank.mdb beside the program).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/build.sh --target caixolo
exec build/caixolo "$@"
