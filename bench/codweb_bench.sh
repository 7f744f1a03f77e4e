#!/usr/bin/env bash
# codweb's speed and memory: deciphers one cipher file of SIZE MiB (1024 by
# default) in each browser engine (ENGINES, a comma-separated list of
# chromium, firefox and webkit; all three by default) through each of its
# routes, each run beside a run of coddecode on the same file, and prints
# MB/s from the click to the saved file, the time to the page's own end (the
# data file whole where the page writes it, before the browser has it all in
# the download folder), and the peak memory of the browser's process tree
# (the sum of its processes' resident memory), with how far it rose above
# the tree's idle level before the click. Each data file of SIZE is compared
# byte for byte with coddecode's, and what the page left in the browser's
# private storage is said (a few seconds after the end). Then files of each size in BIG MiB (a
# comma-separated list, 4200,8192 by default: above 4 GiB; 0 leaves them
# out) in each engine through the route it takes when served, each compared
# with coddecode's, and at the end the peaks of every size side by side: flat
# when the page's memory is bounded, rising with the size when it is not. Each figure is
# taken RUNS times (2 by default), each run in a fresh browser.
#
# Routes: served (http on 127.0.0.1), the page's own choice: private storage
# then a download in Chromium and Firefox, a download streamed through the
# page's service worker in WebKit; the same stream in Chromium and Firefox
# with their private storage hidden from the page; from disk (file://), a
# download built from parts; in Chromium the save dialog's route, whose
# dialog headless Chromium refuses at once, with a file of private storage
# standing in for the one the dialog would open (the same kind of writer).
#
# The payload is random bytes behind a cipher file's head: deciphered, it is
# as good a data file as any for timing and comparing. A size for which the
# disk has no room (the cipher file, the browser's private copy, the
# download and coddecode's data file) is left out with a word.
#   bench/codweb_bench.sh [BUILD] [SIZE_MIB] [BIG_MIB,...] [RUNS] [ENGINES]
set -euo pipefail
src=$(cd "$(dirname "$0")/.." && pwd)
build=$(realpath "${1:-$src/build}")
size_mib=${2:-1024}
big_mibs=${3:-4200,8192}
runs=${4:-2}
engines=${5:-chromium,firefox,webkit}
work=$(mktemp -d "${TMPDIR:-/tmp}/codweb-bench.XXXXXX")
server_pid=
cleanup() {
  [ -n "$server_pid" ] && kill "$server_pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
# shellcheck source=bench/page_bench_helpers.sh
source "$src/bench/page_bench_helpers.sh"

now() { date +%s.%N; }
rate() {  # BYTES SECONDS
  awk -v b="$1" -v s="$2" 'BEGIN { printf "%.2f s, %.0f MB/s", s, b / s / 1e6 }'
}
load() { cut -d' ' -f1 /proc/loadavg; }
coddecode_run() {  # FILE; prints its time and rate, leaves its data file in $work/native
  rm -rf "$work/native"
  mkdir "$work/native"
  local start end
  start=$(now)
  "$build/decoder/coddecode" -q -p Moonlit9 -o "$work/native" "$1"
  end=$(now)
  echo "coddecode $(rate "$(stat -c %s "$1")" "$(awk -v a="$start" -v b="$end" 'BEGIN { print b - a }')")"
}
# The peaks of each size, for the table at the end: "ENGINE MIB tree above-idle".
peaks=()
# ENGINE NAME PAGE FILE [ROUTE]: the route's times, rate and memory beside
# coddecode's, RUNS times, each data file compared with coddecode's; the
# last run's stays in $work/out.
route() {
  local result secs end bytes native memory i
  bytes=$(stat -c %s "$4")
  for i in $(seq "$runs"); do
    rm -rf "$work/out"
    mkdir "$work/out"
    native=$(coddecode_run "$4")
    result=$(node "$src/web/tools/decipher_in_browser.mjs" --engine "$1" --page "$3" --password Moonlit9 \
      --out "$work/out" --memory 1 --settle 3 ${5:+--route "${5:-}"} "$4") || { echo "$1, $2: FAILED"; echo "$result"; return 1; }
    secs=$(sed -n 's/^click to saved: \([0-9.]*\) s.*/\1/p' <<<"$result")
    end=$(sed -n "s/^page's end: \([0-9.]*\) s.*/\1/p" <<<"$result")
    memory=$(sed -n 's/^peak memory: \([0-9]*\) MiB .*, \([0-9]*\) MiB above.*/\1 \2/p' <<<"$result")
    same=
    if [ "${5:-}" != writer ]; then
      if cmp -s "$work/out/BENCH.KVN" "$work/native/BENCH.KVN"; then same=", identical to coddecode's"
      else echo "$1, $2: DIFFERS from coddecode's data file"; return 1; fi
    fi
    echo "$1, $2, run $i (load $(load)): codweb $(rate "$bytes" "$secs"), the page's end after $(rate "$bytes" "$end"); $native; $(grep '^peak memory' <<<"$result")$same; $(grep '^private storage' <<<"$result")"
    if [ "$2" = "$(served_route "$1")" ]; then peaks+=("$1 $((bytes >> 20)) $memory"); fi
  done
  return 0
}

# The route each engine takes when the page is served.
served_route() {  # ENGINE
  if [ "$1" = webkit ]; then echo "a download streamed through the service worker (served)"
  else echo "private storage, then a download (served)"; fi
}

serve_page
served="http://127.0.0.1:$port/codweb.html"

echo "$(nproc) cores, load $(cut -d' ' -f1-3 /proc/loadavg) at the start"
make_cipher_file "$work/BENCH.COD" "$size_mib"
echo "$size_mib MiB, click to saved (coddecode's time includes its flush to disk):"
for engine in ${engines//,/ }; do
  route "$engine" "$(served_route "$engine")" "$served" "$work/BENCH.COD"
  if [ "$engine" != webkit ]; then
    route "$engine" "a download streamed through the service worker (served, private storage hidden)" \
      "$served" "$work/BENCH.COD" stream
  fi
  if [ "$engine" = chromium ]; then
    route chromium "save dialog's route (served, private storage standing in)" "$served" "$work/BENCH.COD" writer
  fi
  route "$engine" "download built from parts (file://)" "$build/web/codweb.html" "$work/BENCH.COD"
done
rm -f "$work/BENCH.COD"

for big_mib in ${big_mibs//,/ }; do
  [ "$big_mib" -gt 0 ] || continue
  rm -rf "$work/out" "$work/native"
  # The cipher file, the browser's private copy, the download and
  # coddecode's data file.
  need=$((4 * big_mib + 1024))
  free=$(df -m --output=avail "$work" | tail -1)
  if [ "$free" -lt "$need" ]; then
    echo "$big_mib MiB: left out, $free MiB free in $work, $need MiB needed"
    continue
  fi
  make_cipher_file "$work/BIG.COD" "$big_mib"
  echo "$big_mib MiB:"
  for engine in ${engines//,/ }; do
    route "$engine" "$(served_route "$engine")" "$served" "$work/BIG.COD"
  done
  rm -f "$work/BIG.COD"
done
rm -rf "$work/out" "$work/native"

echo "peak memory through the route each engine takes when served, by size (each run):"
for engine in ${engines//,/ }; do
  for size in $(printf '%s\n' "${peaks[@]}" | awk -v e="$engine" '$1 == e { print $2 }' | sort -n | uniq); do
    printf '  %s, %6s MiB: process tree' "$engine" "$size"
    printf '%s\n' "${peaks[@]}" | awk -v e="$engine" -v s="$size" '$1 == e && $2 == s { printf " %s", $3 }'
    printf ' MiB; above idle'
    printf '%s\n' "${peaks[@]}" | awk -v e="$engine" -v s="$size" '$1 == e && $2 == s { printf " %s", $4 }'
    echo ' MiB'
  done
done
