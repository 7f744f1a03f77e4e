#!/usr/bin/env bash
# codweb's speed and memory: deciphers one cipher file of SIZE MiB (1024 by
# default) in headless Chromium through each output route that headless
# Chromium offers, and with coddecode on the same file, and prints MB/s from
# the click to the saved file and the peak memory of the browser and its
# renderer. The save-dialog route is left out: headless Chromium refuses the
# dialog at once.
#   bench/codweb_bench.sh [BUILD] [SIZE_MIB]
set -euo pipefail
src=$(cd "$(dirname "$0")/.." && pwd)
build=$(realpath "${1:-$src/build}")
size_mib=${2:-1024}
work=$(mktemp -d "${TMPDIR:-/tmp}/codweb-bench.XXXXXX")
server_pid=
cleanup() {
  [ -n "$server_pid" ] && kill "$server_pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

head -c "$((size_mib << 20))" /dev/urandom >"$work/data"
"$build/tests/tools/codbuild" --stub "$build/stub/codstub.exe" --name BENCH --password Moonlit9 \
  --data "$work/data" -o "$work/BENCH.COD"
rm "$work/data"
bytes=$(stat -c %s "$work/BENCH.COD")
rate() { awk -v b="$bytes" -v s="$1" 'BEGIN { printf "%.0f MB/s", b / s / 1e6 }'; }

mkdir "$work/native"
start=$(date +%s.%N)
"$build/decoder/coddecode" -q -p Moonlit9 -o "$work/native" "$work/BENCH.COD"
end=$(date +%s.%N)
secs=$(awk -v a="$start" -v b="$end" 'BEGIN { print b - a }')
echo "coddecode: ${secs} s, $(rate "$secs")"
rm -rf "$work/native"

python3 -u -m http.server 0 --bind 127.0.0.1 --directory "$build/web" >"$work/server.log" 2>&1 &
server_pid=$!
for _ in $(seq 50); do
  port=$(sed -n 's/.*port \([0-9]*\).*/\1/p' "$work/server.log" | head -1)
  [ -n "$port" ] && break
  sleep 0.1
done

route() {  # NAME PAGE
  mkdir "$work/out"
  local result
  result=$(node "$src/web/tools/decipher_in_browser.mjs" --page "$2" --password Moonlit9 \
    --out "$work/out" --memory 1 "$work/BENCH.COD")
  secs=$(sed -n 's/^click to saved: \([0-9.]*\) s.*/\1/p' <<<"$result")
  echo "codweb, $1: ${secs} s, $(rate "$secs"); $(grep '^peak memory' <<<"$result")"
  rm -rf "$work/out"
}
route "private storage then a download (served)" "http://127.0.0.1:$port/codweb.html"
route "download built from parts (file://)" "$build/web/codweb.html"
