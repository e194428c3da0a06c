#!/bin/sh
# The large bank through CSV and back: --export-csv, then --copy-from of the folder and of the
# bank file itself into new files; all three banks must hold the same rows, value for value and
# type for type (sqlite3's quote mode), and a second export must give the same CSV files.
#   bench/roundtrip.sh [BUILD_DIR]
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build}
data=$build/bench-data
work=$data/roundtrip
cmake --build "$build" -j"$(nproc)" --target caixolo generate >/dev/null
mkdir -p "$data"
[ -f "$data/large.mdb" ] || "$build/bench/generate" "$data/large.mdb" --customers 100000 --rows 1000000
rm -rf "$work" && mkdir -p "$work"
export QT_QPA_PLATFORM=offscreen
caixolo=$build/caixolo
timed() { # WHAT ARGUMENTS...
    what=$1; shift
    start=$(date +%s.%N)
    "$caixolo" "$@" >/dev/null
    awk -v a="$start" -v b="$(date +%s.%N)" -v w="$what" 'BEGIN { printf "%-36s %6.1f s\n", w, b - a }'
}
timed "export to CSV" --export-csv "$work/csv" --database "$data/large.mdb"
timed "copy from the CSV folder" --copy-from "$work/csv" --database "$work/from-csv.mdb"
timed "copy from the bank file" --copy-from "$data/large.mdb" --database "$work/from-file.mdb"
"$caixolo" --export-csv "$work/csv-again" --database "$work/from-csv.mdb" >/dev/null
diff -r "$work/csv" "$work/csv-again" >/dev/null || { echo "second export differs" >&2; exit 1; }
dump() {
    for t in tblCustomers tblDeposits tblWithdrawals tblBalances tblTransactions tblAccTypes \
        tblInterestRuns; do
        sqlite3 -quote "$1" "SELECT * FROM $t ORDER BY rowid"
    done | sha1sum | cut -d' ' -f1
}
original=$(dump "$data/large.mdb")
for f in from-csv.mdb from-file.mdb; do
    [ "$(dump "$work/$f")" = "$original" ] || { echo "$f differs from the large bank" >&2; exit 1; }
done
echo "all three banks hold the same rows ($original)"
