#!/usr/bin/env bash
# kvnopen.exe from the Windows zip, not the build's, on the whole road of the
# Wine suite: from the window to the data file.
#   zip_whole_road.sh ZIP WINE_CASE
# with the environment of WINE_CASE (wine_case.sh) but KVNOPEN_EXE.
set -euo pipefail
zip=$1 wine_case=$2
mkdir -p "$WORK"
unzip -q -o "$zip" kvnopen.exe -d "$WORK/from-zip"
KVNOPEN_EXE=$WORK/from-zip/kvnopen.exe exec "$wine_case" whole_road
