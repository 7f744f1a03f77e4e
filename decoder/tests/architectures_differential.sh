#!/usr/bin/env bash
# The same cipher files decoded by coddecode of each architecture (the ARM
# ones under qemu-user, on their default path and held to the serial loop),
# each on one thread and on several: every run must write the same data
# files, by name and by bytes, as the first program's run on one thread.
#   architectures_differential.sh CODBUILD STUB WORK LABEL=COMMAND...
# COMMAND runs a coddecode; the first LABEL is the reference.
set -euo pipefail
codbuild=$1 stub=$2 work=$3
shift 3
[ $# -ge 2 ] || { echo "give the reference and at least one other program" >&2; exit 2; }

rm -rf "$work"
mkdir -p "$work/cod"
cd "$work"

# name (code page 932 bytes) | password (code page 932 bytes) | password as
# typed (UTF-8) | payload bytes
pw125=$(printf 'k%.0s' $(seq 1 62); printf 'Q'; printf 'z%.0s' $(seq 1 62))
cases=(
  "EMPTY|pw|pw|0"
  "ONE|pw|pw|1"
  "TILE|ab|ab|4096"
  "ODD|$pw125|$pw125|65537"
  $'\x83\x66\x81\x5b\x83\x5e|\x83\x70\x83\x58\x83\x8f\x81\x5b\x83\x68|パスワード|1048579'
  $'\x95\x5c\x8e\xa6|\x88\xc3\x8d\x86|暗号|3000001'
  "BIG|$pw125|$pw125|20971520"
)
[ ${#pw125} -eq 125 ] || { echo "the long password is ${#pw125} bytes" >&2; exit 1; }

n=0
declare -a typed
for entry in "${cases[@]}"; do
  IFS='|' read -r name password password_typed size <<<"$entry"
  n=$((n + 1))
  # Bytes that run through every value, not a repeating short pattern.
  head -c "$size" /dev/urandom >"data$n"
  "$codbuild" --stub "$stub" --name "$name" --password "$password" --data "data$n" \
    -o "cod/$n.cod"
  typed[$n]=$password_typed
done

reference=""
status=0
for program in "$@"; do
  label=${program%%=*}
  command=${program#*=}
  for threads in 1 4; do
    out="out/$label-$threads"
    mkdir -p "$out"
    for i in $(seq 1 $n); do
      # A data file's name comes from the cipher file, so each gets a folder.
      mkdir -p "$out/$i"
      if ! $command -q -p "${typed[$i]}" --threads "$threads" -o "$out/$i" "cod/$i.cod" \
        >"$out/$i.log" 2>&1; then
        echo "$label on $threads threads failed on case $i:" >&2
        cat "$out/$i.log" >&2
        status=1
      fi
    done
    if [ -z "$reference" ]; then
      reference=$out
      # The reference itself wrote a data file of each case, of the full length.
      for i in $(seq 1 $n); do
        written=("$out/$i"/*)
        [ ${#written[@]} -eq 1 ] && [ -f "${written[0]}" ] &&
          [ "$(stat -c %s "${written[0]}")" -eq "$(stat -c %s "data$i")" ] ||
          { echo "$label wrote no data file of case $i's length" >&2; status=1; }
      done
    elif ! diff -r "$reference" "$out" --exclude='*.log' >&2; then
      echo "$label on $threads threads differs from $reference" >&2
      status=1
    else
      echo "$label on $threads threads: the same names and bytes as $reference"
    fi
  done
done
# About 300 MB of cases and outputs: kept only to look into a failure.
[ $status -ne 0 ] || rm -rf "$work"
exit $status
