#!/usr/bin/env bash
# Times kvnopen's native route under Wine in a 64-bit prefix (kvnopen runs
# under WOW64 there), as a user meets it:
#
# - 1 GiB from the click on the execute button to the completion box (the
#   data file's flush to disk included, the test driver's own start left
#   out), in rounds that run, in turn, kvnopen.exe, coddecode.exe on the same
#   file (its start under Wine included, and printed on its own), and
#   kvnopen.exe with its kernel held to the SSE2 path and to the serial loop,
#   as on a processor without AVX2 (builds configured with
#   COD_KERNEL_PATH_LIMIT, see docs/performance.md). Medians, the paired
#   ratio, and every run.
# - Cancel at full speed: the time from a click on Cancel when the bar stands
#   at 10, 50 and 90 % until the window takes input again, on 100 MiB,
#   400 MiB and 4 GiB.
#
#   bench/time_kvnopen_native.sh BUILD_DIR [ROUNDS]
#
# BUILD_DIR is a configured and built tree whose Wine suite has run once
# (`ctest -L wine`), so that its 64-bit prefix template exists. The files
# (up to 4 GiB, with the data files written from them) go to BUILD_DIR's
# frontend/tests/wine/kvnopen-bench (or BENCH_DIR/kvnopen-bench, on a tmpfs
# say, to take the disk out) and are removed afterwards; about 10 GiB must be
# free there. BENCH_MIB (1024) and BENCH_SIZES (100 400 4096) change the
# sizes.
set -euo pipefail

if [[ $# -lt 1 || $# -gt 2 ]]; then
  echo "usage: $0 BUILD_DIR [ROUNDS]" >&2
  exit 2
fi
build=$(cd "$1" && pwd)
wine_tests=$build/frontend/tests/wine
template=$wine_tests/prefix-template-win64
[[ -d $template ]] || { echo "$0: no $template (run ctest -L wine first)" >&2; exit 2; }

cmake --build "$build" --target kvnopen_kernel_variants >/dev/null

export WORK=${BENCH_DIR:-$wine_tests}/kvnopen-bench
export ARTIFACTS=$WORK/artifacts
mkdir -p "$WORK"
trap 'rm -rf "$WORK"' EXIT
free_kib=$(df -Pk "$WORK" | awk 'NR == 2 { print $4 }')
if ((free_kib < 10 << 20)); then
  echo "$0: $((free_kib >> 20)) GiB free in $WORK, 10 GiB needed" >&2
  df -h "$WORK" >&2
  exit 2
fi

export KVNOPEN_EXE=$build/frontend/win32/kvnopen.exe
export KVNOPEN_SSE2_EXE=$build/frontend/win32-sse2/kvnopen.exe
export KVNOPEN_SERIAL_EXE=$build/frontend/win32-serial/kvnopen.exe
export CODDECODE_EXE=$build/decoder/windows/coddecode.exe
export DRIVER_EXE=$build/frontend/win32/kvnopen_driver.exe
export CODBUILD=$build/tests/tools/codbuild
export STUB=$build/stub/codstub.exe
export TEMPLATE=$template
export BENCH_ROUNDS=${2:-5}
[[ -x $CODDECODE_EXE ]] || { echo "$0: no $CODDECODE_EXE" >&2; exit 2; }

echo "$(nproc) processors, load $(cut -d' ' -f1-3 /proc/loadavg)"
case_sh=$(dirname "$0")/../frontend/tests/wine/wine_case.sh
"$case_sh" bench_native_route
"$case_sh" bench_cancel_latency
