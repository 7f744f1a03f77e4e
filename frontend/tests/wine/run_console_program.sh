#!/usr/bin/env bash
# Runs a console program of the Windows builds under Wine on a copy of a
# template prefix, and passes on its exit code.
#   run_console_program.sh TEMPLATE EXE [ARGS...]
set -euo pipefail
template=$1
shift
work=$(mktemp -d)
trap 'WINEPREFIX=$work/prefix wineserver -k 2>/dev/null || true; rm -rf "$work"' EXIT
cp -a "$template" "$work/prefix"
export WINEPREFIX=$work/prefix WINEDEBUG=-all WINEDLLOVERRIDES='mscoree=d;mshtml=d'
unset DISPLAY
# Output to a file: Wine's children would hold a pipe open.
set +e
wine "$@" >"$work/out.txt" 2>&1
code=$?
set -e
cat "$work/out.txt"
exit "$code"
