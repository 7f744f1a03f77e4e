#!/usr/bin/env bash
# Makes a Wine prefix that cases of the kvnopen suite start from (each case
# runs on its own copy): 32-bit Windows, or 64-bit Windows where kvnopen runs
# under WOW64; Japanese locale, and no 2-second waits for a window manager
# that is not there.
#   wine_prefix.sh TEMPLATE_DIR [win32|win64]
set -euo pipefail
template=$1
arch=${2:-win32}
rm -rf "$template"
mkdir -p "$(dirname "$template")"
export WINEPREFIX=$template WINEARCH=$arch WINEDEBUG=-all LANG=ja_JP.UTF-8 LC_ALL=ja_JP.UTF-8
# No Mono or Gecko: the front end needs neither, and their installers ask.
export WINEDLLOVERRIDES='mscoree=d;mshtml=d'
unset DISPLAY
if [ "$arch" = win64 ]; then
  /usr/lib/wine/wine64 wineboot -i >"$template.log" 2>&1
else
  wineboot -i >"$template.log" 2>&1
fi
wine reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f >>"$template.log" 2>&1
wineserver -w
test -f "$template/system.reg"
