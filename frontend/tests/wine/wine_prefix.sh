#!/usr/bin/env bash
# Makes the Wine prefix that every case of the kvnopen suite starts from
# (each case runs on its own copy): 32-bit, Japanese locale, and no 2-second
# waits for a window manager that is not there.
#   wine_prefix.sh TEMPLATE_DIR
set -euo pipefail
template=$1
rm -rf "$template"
mkdir -p "$(dirname "$template")"
export WINEPREFIX=$template WINEARCH=win32 WINEDEBUG=-all LANG=ja_JP.UTF-8 LC_ALL=ja_JP.UTF-8
# No Mono or Gecko: the front end needs neither, and their installers ask.
export WINEDLLOVERRIDES='mscoree=d;mshtml=d'
unset DISPLAY
wineboot -i >"$template.log" 2>&1
wine reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f >>"$template.log" 2>&1
wineserver -w
test -f "$template/system.reg"
