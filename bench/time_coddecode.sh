#!/usr/bin/env bash
# Times coddecode on a 1 GiB cipher file against cp of the same file, side by
# side in one run, and prints the ratio.
#
#   bench/time_coddecode.sh BUILD_DIR [WORK_DIR]
#
# BUILD_DIR is a configured and built tree (coddecode, codbuild, codstub).
# WORK_DIR (default: a folder under ${TMPDIR:-/tmp}) keeps the 1 GiB data file
# and its cipher file between runs; it needs about 4 GiB free. Every run reads
# from a warm page cache. The decoded file is compared with the data once, so
# the figures belong to a right answer. Each command is timed best of 5.
# A WORK_DIR on tmpfs (e.g. /dev/shm/coddecode-bench) leaves the disk's
# flushing out of the figures; on a disk, flushing dominates them and varies.
set -euo pipefail

if [[ $# -lt 1 || $# -gt 2 ]]; then
  echo "usage: $0 BUILD_DIR [WORK_DIR]" >&2
  exit 2
fi
build=$(cd "$1" && pwd)
work=${2:-${TMPDIR:-/tmp}/coddecode-bench}
coddecode=$build/decoder/coddecode
codbuild=$build/tests/tools/codbuild
stub=$build/stub/codstub.exe
for tool in "$coddecode" "$codbuild" "$stub"; do
  [[ -e $tool ]] || { echo "$0: missing $tool (build it first)" >&2; exit 2; }
done

readonly size=$((1 << 30))
readonly password=BenchPassword
readonly rounds=5
mkdir -p "$work"
data=$work/bench.kvn
cipher=$work/bench.cod
if [[ ! -s $cipher || $(stat -c %s "$data" 2>/dev/null || echo 0) -ne $size ]]; then
  echo "making a 1 GiB cipher file in $work ..."
  { printf '@db_typ'; head -c $((size - 7)) /dev/urandom; } >"$data"
  "$codbuild" --stub "$stub" --name BENCH --password "$password" --data "$data" -o "$cipher"
fi

decoded=$work/decoded.kvn
copied=$work/copied.cod
cat "$cipher" >/dev/null
"$coddecode" -q -f -p "$password" --output "$decoded" "$cipher"
cmp "$decoded" "$data" || { echo "$0: coddecode output differs from the data" >&2; exit 1; }

# Seconds, to the microsecond, that the command takes.
seconds() {
  local start=$EPOCHREALTIME
  "$@"
  local end=$EPOCHREALTIME
  awk -v a="$start" -v b="$end" 'BEGIN { printf "%.6f", b - a }'
}

smaller() { awk -v a="$1" -v b="$2" 'BEGIN { print (a == "" || b < a) ? b : a }'; }

# coddecode makes its data file durable before it renames it into place, so
# the copy it is weighed against is flushed to the disk as well; plain cp is
# shown beside them. Each timing starts with no dirty pages left from the last.
copy_and_sync() { cp "$cipher" "$copied" && sync "$copied"; }

best_cp= best_cp_sync= best_decode=
for ((round = 1; round <= rounds; ++round)); do
  rm -f "$copied" "$decoded" && sync
  t_cp=$(seconds cp "$cipher" "$copied")
  rm -f "$copied" && sync
  t_cp_sync=$(seconds copy_and_sync)
  rm -f "$copied" && sync
  t_decode=$(seconds "$coddecode" -q -f -p "$password" --output "$decoded" "$cipher")
  rm -f "$decoded"
  printf 'round %d: cp %.3f s, cp+sync %.3f s, coddecode %.3f s\n' \
    "$round" "$t_cp" "$t_cp_sync" "$t_decode"
  best_cp=$(smaller "$best_cp" "$t_cp")
  best_cp_sync=$(smaller "$best_cp_sync" "$t_cp_sync")
  best_decode=$(smaller "$best_decode" "$t_decode")
done

awk -v cp="$best_cp" -v cp_sync="$best_cp_sync" -v decode="$best_decode" -v bytes="$size" \
  -v rounds="$rounds" 'BEGIN {
  printf "best of %d, 1 GiB: cp %.3f s (%.2f GB/s), cp+sync %.3f s (%.2f GB/s), coddecode %.3f s (%.2f GB/s)\n",
         rounds, cp, bytes / cp / 1e9, cp_sync, bytes / cp_sync / 1e9, decode, bytes / decode / 1e9
  printf "coddecode / (cp+sync) = %.2f    coddecode / cp = %.2f\n", decode / cp_sync, decode / cp
}'
