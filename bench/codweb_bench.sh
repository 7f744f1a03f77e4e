#!/usr/bin/env bash
# codweb's speed and memory: deciphers one cipher file of SIZE MiB (1024 by
# default) in headless Chromium through each output route, each run beside
# a run of coddecode on the same file, and prints MB/s from the click to the
# saved file and the peak memory of the browser and its renderer (where the
# page's workers run). Then one file of BIG MiB (4200 by default, above
# 4 GiB; 0 leaves it out) through private storage, compared byte for byte
# with coddecode's data file.
#
# Routes: private storage then a download (served); a download built from
# parts (file://); the save dialog's route, whose dialog headless Chromium
# refuses at once, with a file of private storage standing in for the one the
# dialog would open (the same kind of writer).
#
# The payload is random bytes behind a cipher file's head: deciphered, it is
# as good a data file as any for timing and comparing.
#   bench/codweb_bench.sh [BUILD] [SIZE_MIB] [BIG_MIB]
set -euo pipefail
src=$(cd "$(dirname "$0")/.." && pwd)
build=$(realpath "${1:-$src/build}")
size_mib=${2:-1024}
big_mib=${3:-4200}
work=$(mktemp -d "${TMPDIR:-/tmp}/codweb-bench.XXXXXX")
server_pid=
cleanup() {
  [ -n "$server_pid" ] && kill "$server_pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

# A cipher file of MIB MiB of payload: a small one made by codbuild, then
# random cipher bytes up to the size.
make_cipher_file() {  # OUT MIB
  head -c 7 /dev/urandom >"$work/head"
  "$build/tests/tools/codbuild" --stub "$build/stub/codstub.exe" --name BENCH --password Moonlit9 \
    --data "$work/head" -o "$1"
  head -c "$(($2 << 20))" /dev/urandom >>"$1"
  rm "$work/head"
}

now() { date +%s.%N; }
rate() {  # BYTES SECONDS
  awk -v b="$1" -v s="$2" 'BEGIN { printf "%.2f s, %.0f MB/s", s, b / s / 1e6 }'
}
coddecode_run() {  # FILE; prints its time and rate, leaves its data file in $work/native
  rm -rf "$work/native"
  mkdir "$work/native"
  local start end
  start=$(now)
  "$build/decoder/coddecode" -q -p Moonlit9 -o "$work/native" "$1"
  end=$(now)
  echo "coddecode $(rate "$(stat -c %s "$1")" "$(awk -v a="$start" -v b="$end" 'BEGIN { print b - a }')")"
}
# NAME PAGE FILE [ROUTE]: the route's time, rate and memory beside coddecode's.
route() {
  local result secs bytes
  rm -rf "$work/out"
  mkdir "$work/out"
  bytes=$(stat -c %s "$3")
  local native
  native=$(coddecode_run "$3")
  result=$(node "$src/web/tools/decipher_in_browser.mjs" --page "$2" --password Moonlit9 \
    --out "$work/out" --memory 1 --settle 3 ${4:+--route "$4"} "$3") || { echo "$1: FAILED"; echo "$result"; return 1; }
  secs=$(sed -n 's/^click to saved: \([0-9.]*\) s.*/\1/p' <<<"$result")
  echo "$1: codweb $(rate "$bytes" "$secs"), $native; $(grep '^peak memory' <<<"$result")"
}

python3 -u -m http.server 0 --bind 127.0.0.1 --directory "$build/web" >"$work/server.log" 2>&1 &
server_pid=$!
for _ in $(seq 50); do
  port=$(sed -n 's/.*port \([0-9]*\).*/\1/p' "$work/server.log" | head -1)
  [ -n "$port" ] && break
  sleep 0.1
done
served="http://127.0.0.1:$port/codweb.html"

make_cipher_file "$work/BENCH.COD" "$size_mib"
echo "$size_mib MiB, click to saved (coddecode's time includes its flush to disk):"
route "private storage, then a download (served)" "$served" "$work/BENCH.COD"
route "save dialog's route (served, private storage standing in)" "$served" "$work/BENCH.COD" writer
route "download built from parts (file://)" "$build/web/codweb.html" "$work/BENCH.COD"
rm -f "$work/BENCH.COD"

if [ "$big_mib" -gt 0 ]; then
  # The cipher file, the browser's private copy, the download and
  # coddecode's data file.
  need=$((4 * big_mib + 1024))
  free=$(df -m --output=avail "$work" | tail -1)
  if [ "$free" -lt "$need" ]; then
    echo "$big_mib MiB: left out, $free MiB free in $work, $need MiB needed"
    exit 0
  fi
  make_cipher_file "$work/BIG.COD" "$big_mib"
  echo "$big_mib MiB:"
  route "private storage, then a download (served)" "$served" "$work/BIG.COD"
  if cmp "$work/out/BENCH.KVN" "$work/native/BENCH.KVN"; then
    echo "$big_mib MiB: identical to coddecode's data file"
  else
    echo "$big_mib MiB: DIFFERS from coddecode's data file"
    exit 1
  fi
fi
