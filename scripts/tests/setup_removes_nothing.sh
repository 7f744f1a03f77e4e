#!/usr/bin/env bash
# scripts/setup's package list installs without removing anything, checked by
# a simulated install (apt-get -s): the machine is not changed. And the check
# sees a removal: fuse, which Debian's fuse3 breaks, would remove fuse3.
# Exit 77 (skipped) where apt cannot simulate.
set -uo pipefail
setup="$(dirname "$0")/../setup"

bash "$setup" --check
status=$?
[ "$status" -eq 0 ] || exit "$status"

if ! dpkg-query -W -f='${Status}' fuse3 2>/dev/null | grep -q "install ok installed"; then
  echo "fuse3 is not installed: the check's own case (fuse would remove fuse3) is left out"
  exit 0
fi
if output=$(bash "$setup" --check fuse 2>&1); then
  echo "FAIL: the check passed an install of fuse, which removes fuse3:"
  echo "$output"
  exit 1
fi
if ! grep -qx '    fuse3' <<<"$output"; then
  echo "FAIL: the check refused fuse without naming fuse3 as what it would remove:"
  echo "$output"
  exit 1
fi
echo "the check refuses fuse, naming fuse3"
