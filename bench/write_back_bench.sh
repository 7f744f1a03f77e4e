#!/usr/bin/env bash
# coddecode against the flushed copies it competes with, `cp IN OUT && sync
# OUT` and `dd if=IN of=OUT bs=1M conv=fsync`, writing one data file into
# each of several file systems, and what each leaves of its output in the
# page cache (fincore) and its peak memory.
#
#   bench/write_back_bench.sh BUILD_DIR [MIB]                  (default 1024)
#
# Root is needed for the file systems in images (each a sparse file on the
# disk, mounted through a loop device, removed at the end); without it only
# the folder on the disk and tmpfs are measured.
#   FILE_SYSTEMS  any of: ext4 (a folder on WORK's disk), loop-ext4, xfs,
#                 btrfs (images), tmpfs (default: all five)
#   PAUSES        seconds to wait before each run, one series each
#                 (default "0 3": the disk just busy, and idle again)
#   ROUNDS        rounds per series (default 7)
#   WORK          where the cipher file and the images go (default
#                 /var/tmp/write-back-bench); it stays warm in the page
#                 cache, on a file system of its own, so that no copy can
#                 share or clone extents with it
#   OTHER         a second coddecode to measure beside this one (an older
#                 build, or this one with OTHER_ARGS), shown as "other"
#   CODDECODE_ARGS passed to coddecode (e.g. "--threads 1")
#   OTHER_ARGS    passed to the other (default: CODDECODE_ARGS)
#
# Each round runs every command once, in an order that rotates from round to
# round, each into a fresh output file: the one before is removed and the
# file system synced, then the pause. The figures are the min/median/max of
# each command's seconds and of its paired ratio to cp+sync in the same
# round: on a shared machine only side-by-side ratios hold still. Each
# series also gives the load and the share of its time in which some task of
# the machine waited for I/O. Where other programs run, pin the runs to
# cores of their own: `taskset -c 12-14 bench/write_back_bench.sh BUILD_DIR`.
set -euo pipefail

[[ $# -ge 1 ]] || { echo "usage: $0 BUILD_DIR [MIB]" >&2; exit 2; }
build=$(cd "$1" && pwd)
mib=${2:-1024}
rounds=${ROUNDS:-7}
read -r -a pauses <<<"${PAUSES:-0 3}"
read -r -a file_systems <<<"${FILE_SYSTEMS:-ext4 loop-ext4 xfs btrfs tmpfs}"
read -r -a extra <<<"${CODDECODE_ARGS:-}"
read -r -a other_extra <<<"${OTHER_ARGS-${CODDECODE_ARGS:-}}"
work=${WORK:-/var/tmp/write-back-bench}
coddecode=$build/decoder/coddecode
other=${OTHER:-}
codbuild=$build/tests/tools/codbuild
stub=$build/stub/codstub.exe
readonly password=BenchPassword
cipher=$work/bench-$mib.cod
# The cipher file is made once per size and kept in WORK; only then are the
# tools that make it needed.
needed=("$coddecode" ${other:+"$other"})
[[ -s $cipher ]] || needed+=("$codbuild" "$stub")
for tool in "${needed[@]}"; do
  [[ -x $tool || -e $tool ]] || { echo "$0: missing $tool (build it first)" >&2; exit 2; }
done
mkdir -p "$work/mnt"

mounted=()
cleanup() {
  for dir in "${mounted[@]}"; do umount "$dir" 2>/dev/null || umount -l "$dir" || true; done
  rm -f "$work"/*.img
  rmdir "$work"/mnt/* 2>/dev/null || true
  rm -rf "$work/out" /dev/shm/write-back-bench
}
trap cleanup EXIT

if [[ ! -s $cipher ]]; then
  echo "making a $mib MiB cipher file in $work ..." >&2
  { printf '@db_typ'; head -c $(((mib << 20) - 7)) /dev/urandom; } >"$work/data.kvn"
  "$codbuild" --stub "$stub" --name BENCH --password "$password" --data "$work/data.kvn" \
    -o "$cipher.part"
  "$coddecode" -q -f -p "$password" --output "$work/check.kvn" "$cipher.part"
  cmp "$work/check.kvn" "$work/data.kvn" || { echo "$0: coddecode output differs" >&2; exit 1; }
  rm -f "$work/check.kvn" "$work/data.kvn"
  mv "$cipher.part" "$cipher"
fi

# Sets `dir` to the folder that a file system's runs write into, or to
# nothing when it cannot be made.
folder_for() {
  local fs=$1
  dir=
  case $fs in
    ext4) dir=$work/out && mkdir -p "$dir" ;;
    tmpfs) dir=/dev/shm/write-back-bench && mkdir -p "$dir" ;;
    loop-ext4 | xfs | btrfs)
      ((EUID == 0)) || { echo "$fs: skipped, images need root" >&2; return; }
      local img=$work/$fs.img kind=${fs#loop-}
      truncate -s $((mib * 3 + 512))M "$img"
      case $kind in
        ext4) mkfs.ext4 -q -F "$img" ;;
        xfs) mkfs.xfs -q -f "$img" ;;
        btrfs) mkfs.btrfs -q -f "$img" >/dev/null ;;
      esac
      mkdir -p "$work/mnt/$fs"
      mount -o loop "$img" "$work/mnt/$fs"
      mounted+=("$work/mnt/$fs")
      dir=$work/mnt/$fs
      ;;
    *) echo "$fs: unknown file system" >&2 ;;
  esac
}

# Runs a command under /usr/bin/time; prints "SECONDS PEAK_KIB".
measure() {
  local start=$EPOCHREALTIME
  /usr/bin/time -f %M -o "$work/peak" "$@"
  local end=$EPOCHREALTIME
  awk -v a="$start" -v b="$end" -v peak="$(tail -n 1 "$work/peak")" \
    'BEGIN { printf "%.6f %d\n", b - a, peak }'
}

run() {
  local cmd=$1 out=$2
  case $cmd in
    coddecode) measure "$coddecode" -q -f -p "$password" "${extra[@]}" --output "$out" "$cipher" ;;
    other) measure "$other" -q -f -p "$password" "${other_extra[@]}" --output "$out" "$cipher" ;;
    cp+sync) measure sh -c 'cp "$0" "$1" && sync "$1"' "$cipher" "$out" ;;
    dd) measure dd if="$cipher" of="$out" bs=1M conv=fsync status=none ;;
  esac
}

# Microseconds that some task of the machine has waited for I/O since boot
# (pressure stall information), or nothing without it.
io_stalled() {
  awk '/^some/ { sub("total=", "", $5); print $5 }' /proc/pressure/io 2>/dev/null || true
}

# The share of the time since FROM_US (io_stalled then) and FROM (seconds)
# in which some task waited for I/O, these runs' own flushes included.
io_pressure() {
  local now
  now=$(io_stalled)
  [[ -n $1 && -n $now ]] || { echo "I/O pressure unknown"; return; }
  awk -v a="$1" -v b="$now" -v t0="$2" -v t1="$EPOCHREALTIME" \
    'BEGIN { printf "I/O pressure %.0f %%", (b - a) / 1e4 / (t1 - t0) }'
}

# min/median/max of the numbers on standard input, with the format given.
spread() {
  sort -g | awk -v f="$1" '{ v[NR] = $1 } END {
    printf f "/" f "/" f, v[1], v[int((NR + 1) / 2)], v[NR] }'
}

commands=(coddecode cp+sync dd)
[[ -n $other ]] && commands=(coddecode other cp+sync dd)
cat "$cipher" >/dev/null
echo "$(nproc) cores, load $(cut -d' ' -f1-3 /proc/loadavg); $mib MiB; $rounds rounds;" \
  "coddecode ${extra[*]}${other:+; other: $other ${other_extra[*]}}"
for fs in "${file_systems[@]}"; do
  folder_for "$fs"
  [[ -n $dir ]] || continue
  out=$dir/out.bin
  for pause in "${pauses[@]}"; do
    declare -A seconds=() ratios=() residue=() peak=()
    stalled_from=$(io_stalled) series_from=$EPOCHREALTIME
    for ((round = 0; round < rounds; ++round)); do
      declare -A t=()
      for ((i = 0; i < ${#commands[@]}; ++i)); do
        cmd=${commands[(i + round) % ${#commands[@]}]}
        rm -f "$out"
        sync -f "$dir"
        sleep "$pause"
        read -r t[$cmd] kib < <(run "$cmd" "$out")
        cached=$(fincore -b -n -o RES "$out" | awk '{ print $1 / 1048576 }')
        seconds[$cmd]+="${t[$cmd]} "
        residue[$cmd]+="$cached "
        peak[$cmd]+="$((kib / 1024)) "
      done
      for cmd in "${commands[@]}"; do
        ratios[$cmd]+="$(awk -v a="${t[$cmd]}" -v b="${t[cp+sync]}" 'BEGIN { print a / b }') "
      done
      unset t
    done
    rm -f "$out"
    echo
    echo "$fs ($(findmnt -n -o FSTYPE -T "$dir" | tail -n 1)), pause ${pause}s," \
      "load $(cut -d' ' -f1 /proc/loadavg), $(io_pressure "$stalled_from" "$series_from")"
    printf '  %-10s %-22s %-22s %-18s %s\n' command "seconds min/med/max" \
      "/ cp+sync min/med/max" "cached MiB med" "peak MiB max"
    for cmd in "${commands[@]}"; do
      printf '  %-10s %-22s %-22s %-18s %s\n' "$cmd" \
        "$(tr ' ' '\n' <<<"${seconds[$cmd]}" | sed '/^$/d' | spread %.2f)" \
        "$(tr ' ' '\n' <<<"${ratios[$cmd]}" | sed '/^$/d' | spread %.2f)" \
        "$(tr ' ' '\n' <<<"${residue[$cmd]}" | sed '/^$/d' | spread %.0f | cut -d/ -f2)" \
        "$(tr ' ' '\n' <<<"${peak[$cmd]}" | sed '/^$/d' | spread %.0f | cut -d/ -f3)"
    done
    unset seconds ratios residue peak
  done
done
