#!/usr/bin/env bash
# codweb through Chromium's real save dialog: headful Chromium under Xvfb
# opens the served page, deciphers a cipher file of SIZE MiB (1024 by
# default) and saves it where the dialog is told (xdotool types the path and
# clicks Save). Prints, per run, the time from Save to written with the
# writes and the writer's close() apart (timed in the page), what the
# browser's processes read and wrote during close() and its busiest
# threads, and the load; each data file is compared byte for byte with
# coddecode's. WRITES, a comma-separated list of array (the page as it
# is), blob (each chunk handed over as a Blob) and pipe (the chunks through
# a stream piped into the writer), alternates them run by run, to compare
# them in the same minute.
# Pin it: taskset -c 12-14 bench/save_dialog_bench.sh
#   bench/save_dialog_bench.sh [BUILD] [SIZE_MIB] [RUNS] [WRITES]
set -euo pipefail
src=$(cd "$(dirname "$0")/.." && pwd)
build=$(realpath "${1:-$src/build}")
size_mib=${2:-1024}
runs=${3:-3}
writes=${4:-array}
work=$(mktemp -d "${TMPDIR:-/tmp}/codweb-dialog-bench.XXXXXX")
server_pid=
xvfb_pid=
cleanup() {
  [ -n "$server_pid" ] && kill "$server_pid" 2>/dev/null
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
# shellcheck source=bench/page_bench_helpers.sh
source "$src/bench/page_bench_helpers.sh"
load() { cut -d' ' -f1-3 /proc/loadavg; }

Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
xvfb_pid=$!
for _ in $(seq 50); do [ -s "$work/display" ] && break; sleep 0.1; done
export DISPLAY=":$(cat "$work/display")"

serve_page

make_cipher_file "$work/BENCH.COD" "$size_mib"
mkdir "$work/native"
"$build/decoder/coddecode" -q -p Moonlit9 -o "$work/native" "$work/BENCH.COD"

echo "$(nproc) cores, CPUs $(taskset -pc $$ | sed 's/.*: //'), load $(load) at the start; $size_mib MiB"
for i in $(seq "$runs"); do
  for w in ${writes//,/ }; do
    rm -rf "$work/out"
    mkdir "$work/out"
    result=$(node "$src/web/tools/save_dialog_in_chromium.mjs" --page "http://127.0.0.1:$port/codweb.html" \
      --password Moonlit9 --save "$work/out/BENCH.KVN" --write "$w" "$work/BENCH.COD") ||
      { echo "run $i, $w: FAILED"; echo "$result"; exit 1; }
    cmp -s "$work/out/BENCH.KVN" "$work/native/BENCH.KVN" ||
      { echo "run $i, $w: DIFFERS from coddecode's data file"; exit 1; }
    echo "run $i, writes as $w (load $(load)): $(grep '^save to written' <<<"$result"); $(grep '^writes' <<<"$result"); $(grep '^close' <<<"$result"); $(grep '^during close' <<<"$result"); identical to coddecode's"
  done
done
