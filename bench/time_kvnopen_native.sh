#!/usr/bin/env bash
# Times kvnopen's native route on a 100 MiB cipher file under Wine in a
# 64-bit prefix (kvnopen runs under WOW64 there), as a user meets it: from
# the click on the execute button to the completion box, the data file's
# flush to disk included, the test driver's own start left out. Prints the
# median of 7 and every run.
#
#   bench/time_kvnopen_native.sh BUILD_DIR
#
# BUILD_DIR is a configured and built tree whose Wine suite has run once
# (`ctest -L wine`), so that its 64-bit prefix template exists.
set -euo pipefail

if [[ $# -ne 1 ]]; then
  echo "usage: $0 BUILD_DIR" >&2
  exit 2
fi
build=$(cd "$1" && pwd)
wine_tests=$build/frontend/tests/wine
template=$wine_tests/prefix-template-win64
[[ -d $template ]] || { echo "$0: no $template (run ctest -L wine first)" >&2; exit 2; }

export KVNOPEN_EXE=$build/frontend/win32/kvnopen.exe
export DRIVER_EXE=$build/frontend/win32/kvnopen_driver.exe
export CODBUILD=$build/tests/tools/codbuild
export STUB=$build/stub/codstub.exe
export TEMPLATE=$template
export WORK=$wine_tests/bench ARTIFACTS=$wine_tests/bench/artifacts
exec "$(dirname "$0")/../frontend/tests/wine/wine_case.sh" bench_native_route_100mib
