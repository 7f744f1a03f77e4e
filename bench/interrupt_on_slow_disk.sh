#!/usr/bin/env bash
# The time from Ctrl-C (SIGINT) to coddecode's exit while it writes to a
# slow disk: an ext4 image on a loop device whose writes a blkio cgroup
# holds to RATE MB/s, as a USB stick would. The process ends only once the
# disk has written what was in flight (the kernel frees no page while it is
# being written), so the figure says how much the writer lets pile up.
# Root only (loop device, mount, cgroup v1 blkio); everything it makes is
# removed at the end.
#
#   bench/interrupt_on_slow_disk.sh BUILD_DIR [MIB]            (default 512)
#
#   RATES   MB/s the disk is held to, one series each (default "20 200")
#   AFTER   seconds from the start to the interrupt, one trial each
#           (default "0.3 0.8 2"; "ended-before" when the run ended first)
#   OTHER   a second coddecode to measure beside this one (an older build)
#   WORK    where the cipher file and the image go (default /var/tmp/slow-disk-bench)
#
# Each trial also checks that the interrupted run left nothing in the folder.
set -euo pipefail

[[ $# -ge 1 ]] || { echo "usage: $0 BUILD_DIR [MIB]" >&2; exit 2; }
((EUID == 0)) || { echo "$0: needs root (loop device, mount, blkio cgroup)" >&2; exit 2; }
build=$(cd "$1" && pwd)
mib=${2:-512}
read -r -a rates <<<"${RATES:-20 200}"
read -r -a afters <<<"${AFTER:-0.3 0.8 2}"
work=${WORK:-/var/tmp/slow-disk-bench}
coddecode=$build/decoder/coddecode
other=${OTHER:-}
codbuild=$build/tests/tools/codbuild
stub=$build/stub/codstub.exe
cgroup=/sys/fs/cgroup/blkio/coddecode-slow-disk
[[ -d ${cgroup%/*} ]] || { echo "$0: no cgroup v1 blkio hierarchy at ${cgroup%/*}" >&2; exit 2; }
readonly password=BenchPassword
mkdir -p "$work/mnt"

cleanup() {
  umount "$work/mnt" 2>/dev/null || true
  rm -f "$work/slow.img"
  if [[ -d $cgroup ]]; then rmdir "$cgroup" 2>/dev/null || true; fi
}
trap cleanup EXIT

cipher=$work/bench-$mib.cod
if [[ ! -s $cipher ]]; then
  head -c $((mib << 20)) /dev/urandom >"$work/data.kvn"
  "$codbuild" --stub "$stub" --name BENCH --password "$password" --data "$work/data.kvn" \
    -o "$cipher"
  rm -f "$work/data.kvn"
fi
cat "$cipher" >/dev/null

truncate -s $((mib * 2 + 256))M "$work/slow.img"
mkfs.ext4 -q -F "$work/slow.img"
mount -o loop "$work/slow.img" "$work/mnt"
device=$(stat -c '%t:%T' "$(findmnt -n -o SOURCE "$work/mnt")")
device=$((16#${device%:*})):$((16#${device#*:}))
mkdir -p "$cgroup"

# One interrupted run of `bin`; prints the seconds from SIGINT to its exit.
interrupt() {
  local bin=$1 after=$2
  # Started in the cgroup, with SIGINT back to its default (a background
  # job of a script is started with it ignored).
  sh -c 'echo $$ >"$0/cgroup.procs" && exec env --default-signal=INT "$@"' "$cgroup" \
    "$bin" -q -f -p "$password" --output "$work/mnt/out.kvn" "$cipher" &
  local pid=$!
  sleep "$after"
  local start=$EPOCHREALTIME
  if ! kill -INT "$pid" 2>/dev/null; then
    wait "$pid" || true
    printf 'ended-before'
    return
  fi
  wait "$pid" || true
  local end=$EPOCHREALTIME
  local left
  left=$(find "$work/mnt" -mindepth 1 -maxdepth 1 ! -name lost+found | wc -l)
  awk -v a="$start" -v b="$end" -v left="$left" \
    'BEGIN { printf "%.3f%s", b - a, (left > 0 ? " (left " left " files)" : "") }'
}

bins=("$coddecode")
[[ -n $other ]] && bins+=("$other")
echo "$(nproc) cores, load $(cut -d' ' -f1-3 /proc/loadavg); $mib MiB into ext4 on $device"
for rate in "${rates[@]}"; do
  echo "$((rate * 1000000))" | sed "s/^/$device /" >"$cgroup/blkio.throttle.write_bps_device"
  echo
  echo "disk held to $rate MB/s: seconds from SIGINT to exit, interrupted after ${afters[*]} s"
  for bin in "${bins[@]}"; do
    line=""
    for after in "${afters[@]}"; do
      rm -f "$work/mnt/out.kvn"
      sync -f "$work/mnt"
      line+="$(interrupt "$bin" "$after") "
    done
    printf '  %-50s %s\n' "$bin" "$line"
  done
  echo "$device 0" >"$cgroup/blkio.throttle.write_bps_device"
done
