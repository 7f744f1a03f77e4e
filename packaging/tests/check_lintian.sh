#!/usr/bin/env bash
# lintian finds no error in the Debian package; its warnings and notes are
# printed for the release notes.
#   check_lintian.sh DEB
set -euo pipefail
lintian --display-info --fail-on error "$1"
