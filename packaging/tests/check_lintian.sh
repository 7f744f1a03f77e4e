#!/usr/bin/env bash
# lintian finds no error in the Debian package, and none of its hardening
# tags (hardening-no-bindnow, -no-fortify-functions, -no-pie, -no-relro...)
# even with --pedantic; its other warnings and notes are printed for the
# release notes.
#   check_lintian.sh DEB
set -euo pipefail
report=$(lintian --pedantic --display-info --fail-on error "$1") || {
  printf '%s\n' "$report"
  exit 1
}
printf '%s\n' "$report"
if grep -q 'hardening-' <<<"$report"; then
  echo "FAIL: lintian names a hardening flag the program lacks" >&2
  exit 1
fi
