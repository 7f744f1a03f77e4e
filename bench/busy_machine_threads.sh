#!/usr/bin/env bash
# coddecode at its default threads against --threads 1 and --threads N (every
# core this process may use), on an idle machine and with a spinning process
# on every core, decoding one cipher file into a folder (tmpfs by default).
#
#   bench/busy_machine_threads.sh BUILD_DIR [WORK_DIR] [MIB]   (default: /dev/shm/busy-bench, 256)
#
# The busy rounds start the spinners, then decode at once: the default takes
# its threads from what its own calls measure, so it must not lag a change
# of load. Each round runs the three commands one after the other into fresh
# output files; the figures are medians over ROUNDS rounds (default 5) of the
# seconds and of the paired ratios to --threads 1.
set -euo pipefail

[[ $# -ge 1 ]] || { echo "usage: $0 BUILD_DIR [WORK_DIR] [MIB]" >&2; exit 2; }
build=$(cd "$1" && pwd)
work=${2:-/dev/shm/busy-bench}
mib=${3:-256}
rounds=${ROUNDS:-5}
coddecode=$build/decoder/coddecode
codbuild=$build/tests/tools/codbuild
stub=$build/stub/codstub.exe
for tool in "$coddecode" "$codbuild" "$stub"; do
  [[ -e $tool ]] || { echo "$0: missing $tool (build it first)" >&2; exit 2; }
done
cores=$(nproc)
mkdir -p "$work"
cipher=$work/bench-$mib.cod
if [[ ! -e $cipher ]]; then
  head -c $((mib << 20)) /dev/urandom >"$work/data.bin"
  "$codbuild" --stub "$stub" --name BENCH --password pw --data "$work/data.bin" -o "$cipher"
  rm -f "$work/data.bin"
fi

spinners=()
stop_spinners() {
  for pid in "${spinners[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${spinners[@]}"; do wait "$pid" 2>/dev/null || true; done
  spinners=()
}
trap stop_spinners EXIT

# Seconds that one decode takes, into a fresh file.
time_decode() {
  rm -f "$work/out.bin"
  local start end
  start=$(date +%s.%N)
  "$coddecode" -q -f -p pw --output "$work/out.bin" "$@" "$cipher"
  end=$(date +%s.%N)
  echo "$end - $start" | bc -l
}

median() { sort -g | awk '{v[NR]=$1} END {print v[int((NR+1)/2)]}'; }

measure() {
  local label=$1 busy=$2
  local d=() one=() all=() rd=() ra=()
  for ((round = 0; round < rounds; ++round)); do
    if ((busy)); then
      for ((i = 0; i < cores; ++i)); do
        sh -c 'while :; do :; done' &
        spinners+=($!)
      done
    fi
    local td t1 tn
    td=$(time_decode)
    t1=$(time_decode --threads 1)
    tn=$(time_decode --threads "$cores")
    stop_spinners
    d+=("$td") one+=("$t1") all+=("$tn")
    rd+=("$(echo "$td / $t1" | bc -l)") ra+=("$(echo "$tn / $t1" | bc -l)")
  done
  printf '%-28s %8.3f %8.3f %8.3f %14.2f %14.2f\n' "$label" \
    "$(printf '%s\n' "${d[@]}" | median)" "$(printf '%s\n' "${one[@]}" | median)" \
    "$(printf '%s\n' "${all[@]}" | median)" "$(printf '%s\n' "${rd[@]}" | median)" \
    "$(printf '%s\n' "${ra[@]}" | median)"
}

echo "$mib MiB into $work, $cores cores, medians of $rounds rounds (seconds, and ratios to --threads 1)"
printf '%-28s %8s %8s %8s %14s %14s\n' "" default "1" "$cores" "default / 1" "$cores / 1"
measure "idle" 0
measure "$cores spinning processes" 1
rm -f "$work/out.bin"
