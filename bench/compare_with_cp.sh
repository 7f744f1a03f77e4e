#!/usr/bin/env bash
# coddecode against cp, cp followed by sync of the file, cat, and zeros
# written and flushed (dd from /dev/zero with conv=fsync: the writes and the
# flush that coddecode cannot avoid, with nothing read or deciphered), on
# cipher files of the given sizes in one folder, and coddecode's peak memory.
#
#   bench/compare_with_cp.sh BUILD_DIR WORK_DIR [MIB...]      (default sizes: 512 2048)
#
# WORK_DIR's file system is the one measured: put it on tmpfs (/dev/shm/...)
# to leave the disk out, on a disk to see the flush. It needs about three
# times the largest size free; the cipher files stay there between runs.
# The five commands run one after the other in each round, every one into a
# fresh output file with no dirty pages left from the one before, and each
# round gives the ratio of coddecode's time to each other command's. The
# figures are the medians of those paired ratios over ROUNDS rounds (default
# 5): on a shared machine only side-by-side ratios hold still.
# CODDECODE_ARGS (e.g. "--threads 4") is passed to coddecode.
set -euo pipefail

if [[ $# -lt 2 ]]; then
  echo "usage: $0 BUILD_DIR WORK_DIR [MIB...]" >&2
  exit 2
fi
build=$(cd "$1" && pwd)
work=$2
shift 2
sizes=("$@")
((${#sizes[@]})) || sizes=(512 2048)
rounds=${ROUNDS:-5}
read -r -a extra <<<"${CODDECODE_ARGS:-}"
coddecode=$build/decoder/coddecode
codbuild=$build/tests/tools/codbuild
stub=$build/stub/codstub.exe
for tool in "$coddecode" "$codbuild" "$stub"; do
  [[ -e $tool ]] || { echo "$0: missing $tool (build it first)" >&2; exit 2; }
done
readonly password=BenchPassword
mkdir -p "$work"

# Makes bench-MIB.cod once, and checks once that coddecode gives its data
# back, so that the figures belong to a right answer.
make_input() {
  local mib=$1 cipher=$work/bench-$1.cod data=$work/bench-$1.kvn
  [[ -s $cipher ]] && return
  echo "making a $mib MiB cipher file in $work ..." >&2
  { printf '@db_typ'; head -c $(((mib << 20) - 7)) /dev/urandom; } >"$data"
  "$codbuild" --stub "$stub" --name BENCH --password "$password" --data "$data" -o "$cipher.part"
  "$coddecode" -q -f -p "$password" "${extra[@]}" --output "$work/check.kvn" "$cipher.part"
  cmp "$work/check.kvn" "$data" || { echo "$0: coddecode output differs" >&2; exit 1; }
  rm -f "$work/check.kvn" "$data"
  mv "$cipher.part" "$cipher"
}

# Runs the command under /usr/bin/time; prints "SECONDS PEAK_KIB".
measure() {
  local start=$EPOCHREALTIME
  /usr/bin/time -f %M -o "$work/peak" "$@"
  local end=$EPOCHREALTIME
  awk -v a="$start" -v b="$end" -v peak="$(tail -n 1 "$work/peak")" \
    'BEGIN { printf "%.6f %d\n", b - a, peak }'
}

copy_and_sync() { cp "$1" "$2" && sync "$2"; }
concatenate() { cat "$1" >"$2"; }
write_zeros() { dd if=/dev/zero of="$2" bs=1M count="$1" conv=fsync status=none; }
export -f copy_and_sync concatenate write_zeros

median() { sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

out=$work/out.bin
fs=$(stat -f -c %T "$work")
echo "$(nproc) cores; $work is $fs; median of $rounds paired rounds; coddecode ${extra[*]}"
printf '%8s %9s %9s %9s %9s %9s | %8s %8s %8s %8s | %s\n' size "cp s" "cp+sync s" "cat s" \
  "zeros s" "codec. s" "/cp" "/cp+sync" "/cat" "/zeros" "coddecode peak"
for mib in "${sizes[@]}"; do
  make_input "$mib"
  cipher=$work/bench-$mib.cod
  cat "$cipher" >/dev/null
  declare -A times=() ratios=()
  peak=0
  for ((round = 1; round <= rounds; ++round)); do
    declare -A t=()
    for cmd in cp cp+sync cat zeros coddecode; do
      rm -f "$out" && sync "$work"
      case $cmd in
        cp) read -r t[$cmd] _ < <(measure cp "$cipher" "$out") ;;
        cp+sync) read -r t[$cmd] _ < <(measure bash -c 'copy_and_sync "$0" "$1"' "$cipher" "$out") ;;
        cat) read -r t[$cmd] _ < <(measure bash -c 'concatenate "$0" "$1"' "$cipher" "$out") ;;
        zeros) read -r t[$cmd] _ < <(measure bash -c 'write_zeros "$0" "$1"' "$mib" "$out") ;;
        coddecode)
          read -r t[$cmd] kib < <(measure "$coddecode" -q -f -p "$password" "${extra[@]}" \
            --output "$out" "$cipher")
          ((kib > peak)) && peak=$kib
          ;;
      esac
      times[$cmd]+="${t[$cmd]} "
    done
    for cmd in cp cp+sync cat zeros; do
      ratios[$cmd]+="$(awk -v a="${t[coddecode]}" -v b="${t[$cmd]}" 'BEGIN { print a / b }') "
    done
  done
  rm -f "$out"
  m() { tr ' ' '\n' <<<"$1" | sed '/^$/d' | median; }
  printf '%6dMi %9.3f %9.3f %9.3f %9.3f %9.3f | %8.2f %8.2f %8.2f %8.2f | %.1f MiB\n' "$mib" \
    "$(m "${times[cp]}")" "$(m "${times[cp+sync]}")" "$(m "${times[cat]}")" \
    "$(m "${times[zeros]}")" "$(m "${times[coddecode]}")" "$(m "${ratios[cp]}")" \
    "$(m "${ratios[cp+sync]}")" "$(m "${ratios[cat]}")" "$(m "${ratios[zeros]}")" \
    "$(awk -v k="$peak" 'BEGIN { print k / 1024 }')"
  unset times ratios
done
