#!/bin/sh
# Builds the benchmarks, makes the two test files once, and runs every benchmark.
#   bench/run.sh [--huge] [BUILD_DIR]
# --huge also makes a ten-million-row file once (about 2.8 GB, two minutes) and runs the
# browser's and the report previews' benchmarks on it.
# The results table goes to the screen and to BUILD_DIR/bench-results.md; the programs' own
# diagnostics to BUILD_DIR/bench-errors.log. Delete BUILD_DIR/bench-data to make the files anew.
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
huge=
if [ "${1:-}" = --huge ]; then
    huge=yes
    shift
fi
build=${1:-$root/build}
data=$build/bench-data
bin=$build/bench

cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j"$(nproc)" --target benchmarks caixolo >/dev/null

mkdir -p "$data"
[ -f "$data/small.mdb" ] || "$bin/generate" "$data/small.mdb" --customers 1000 --rows 10000
[ -f "$data/medium.mdb" ] || "$bin/generate" "$data/medium.mdb" --customers 10000 --rows 100000
[ -f "$data/large.mdb" ] || "$bin/generate" "$data/large.mdb" --customers 100000 --rows 1000000
[ -f "$data/long.mdb" ] || "$bin/generate" "$data/long.mdb" --customers 1 --rows 100000
if [ -n "$huge" ] && [ ! -f "$data/huge.mdb" ]; then
    "$bin/generate" "$data/huge.mdb" --customers 1000000 --rows 10000000
fi

export QT_QPA_PLATFORM=offscreen
export XDG_RUNTIME_DIR="${XDG_RUNTIME_DIR:-$build/bench-runtime}"
mkdir -p -m 700 "$XDG_RUNTIME_DIR"

large=$data/large.mdb
small=$data/small.mdb

# A PostgreSQL server of the run's own, holding the large bank copied in by the program.
"$root/scripts/pg-test-server.sh" start "$build/bench-pg" >/dev/null
trap '"$root/scripts/pg-test-server.sh" stop "$build/bench-pg"' EXIT
psql "$(cat "$build/bench-pg/uri")" -qc "CREATE DATABASE caixolo_bench TEMPLATE template0 ENCODING 'UTF8'"
server=$(sed 's|/postgres$|/caixolo_bench|' "$build/bench-pg/uri")
"$build/caixolo" --database "$server" --copy-from "$large" >/dev/null
{
    echo "# Caixolo benchmarks"
    echo
    echo "$(date -u '+%Y-%m-%d %H:%M UTC'), $(nproc) cores, $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ //'), sqlite3 $(sqlite3 --version | cut -d' ' -f1)"
    "$bin/bench_ledger" "$large" "$small"
    if [ -n "$huge" ]; then "$bin/bench_ledger" "$data/huge.mdb" "$small"; fi
    "$bin/bench_postings" "$large" 1000
    "$bin/bench_startup" "$large" "$small"
    "$bin/bench_posting_open" "$large" "$small"
    if [ -n "$huge" ]; then "$bin/bench_posting_open" "$data/huge.mdb" "$small"; fi
    "$bin/bench_preview" "$large" "$small"
    if [ -n "$huge" ]; then "$bin/bench_preview" "$data/huge.mdb" "$small"; fi
    "$bin/bench_statement" "$large"
    "$bin/bench_interest" "$large"
    "$bin/bench_server" "$server" 1000
    "$bin/bench_check" "$large"
    "$bin/bench_export" "$data/medium.mdb"
    "$bin/bench_export" "$large"
    "$bin/bench_export" "$server"
    "$bin/bench_exit" "$large"
    "$bin/bench_copy" "$data/medium.mdb" "$data" "$(cat "$build/bench-pg/uri")"
    "$bin/bench_copy" "$large" "$data" "$(cat "$build/bench-pg/uri")"
    "$bin/bench_correction" "$data/long.mdb"
} 2>"$build/bench-errors.log" | tee "$build/bench-results.md"
