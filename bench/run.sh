#!/bin/sh
# Builds the benchmarks, makes the two test files once, and runs every benchmark.
#   bench/run.sh [BUILD_DIR]
# The results table goes to the screen and to BUILD_DIR/bench-results.md; the programs' own
# diagnostics to BUILD_DIR/bench-errors.log. Delete BUILD_DIR/bench-data to make the files anew.
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build}
data=$build/bench-data
bin=$build/bench

cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j"$(nproc)" --target benchmarks >/dev/null

mkdir -p "$data"
[ -f "$data/small.mdb" ] || "$bin/generate" "$data/small.mdb" --customers 1000 --rows 10000
[ -f "$data/large.mdb" ] || "$bin/generate" "$data/large.mdb" --customers 100000 --rows 1000000

export QT_QPA_PLATFORM=offscreen
export XDG_RUNTIME_DIR="${XDG_RUNTIME_DIR:-$build/bench-runtime}"
mkdir -p -m 700 "$XDG_RUNTIME_DIR"

large=$data/large.mdb
small=$data/small.mdb
{
    echo "# Caixolo benchmarks"
    echo
    echo "$(date -u '+%Y-%m-%d %H:%M UTC'), $(nproc) cores, $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ //'), sqlite3 $(sqlite3 --version | cut -d' ' -f1)"
    "$bin/bench_ledger" "$large" "$small"
    "$bin/bench_postings" "$large" 1000
    "$bin/bench_startup" "$large" "$small"
    "$bin/bench_statement" "$large"
} 2>"$build/bench-errors.log" | tee "$build/bench-results.md"
