#!/usr/bin/env bash
# Prints the time that the release files carry, in seconds since 1970, and on
# a second line where it comes from:
# - SOURCE_DATE_EPOCH, when set;
# - packaging/commit-time, in a tree made by "git archive" (which writes the
#   commit's time into it, see .gitattributes);
# - the last commit's time, in a git checkout.
# Fails when none of them gives a time.
#   source_date_epoch.sh SOURCE
set -euo pipefail
src=$(cd "$1" && pwd -P)
if [ -n "${SOURCE_DATE_EPOCH:-}" ]; then
  if ! [[ $SOURCE_DATE_EPOCH =~ ^[0-9]+$ ]]; then
    echo "SOURCE_DATE_EPOCH is not a number of seconds: $SOURCE_DATE_EPOCH" >&2
    exit 1
  fi
  printf '%s\n%s\n' "$SOURCE_DATE_EPOCH" "SOURCE_DATE_EPOCH"
  exit 0
fi
written=$(tr -d '[:space:]' <"$src/packaging/commit-time")
if [[ $written =~ ^[0-9]+$ ]]; then
  printf '%s\n%s\n' "$written" "packaging/commit-time (written by git archive)"
  exit 0
fi
# Only this tree's own repository: a tree unpacked inside another checkout
# must not take that one's commits.
if top=$(git -C "$src" rev-parse --show-toplevel 2>/dev/null) && [ "$(cd "$top" && pwd -P)" == "$src" ] &&
  committed=$(git -C "$src" log -1 --format=%ct 2>/dev/null) && [ -n "$committed" ]; then
  printf '%s\n%s\n' "$committed" "the last commit"
  exit 0
fi
echo "no date for the release files: this tree has no git history and no packaging/commit-time" \
  "written by git archive; set SOURCE_DATE_EPOCH" >&2
exit 1
