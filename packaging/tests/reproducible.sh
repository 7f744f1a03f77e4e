#!/usr/bin/env bash
# Two release builds of the same sources give the same bytes: each from its
# own copy of the source tree in its own folder, one after the other, the
# second with another time zone and umask, then every release file compared.
#   reproducible.sh SOURCE WORK
set -euo pipefail
src=$1 work=$2
rm -rf "$work"
mkdir -p "$work"
# Both builds take their dates from the last commit, as scripts/release does.
SOURCE_DATE_EPOCH=$(git -C "$src" log -1 --format=%ct)
export SOURCE_DATE_EPOCH

release() {  # FOLDER
  mkdir -p "$1/src"
  # The tree as it is, commits or not: tracked files and new ones.
  (cd "$src" && git ls-files -z --cached --others --exclude-standard |
    tar --null -T - -cf -) | tar -xf - -C "$1/src"
  COD_RELEASE_BUILD_DIR=$1/build bash "$1/src/scripts/release" "$1/dist" >"$1/release.log" 2>&1 ||
    { tail -50 "$1/release.log" >&2; exit 1; }
}
release "$work/first"
(umask 077 && TZ=Asia/Tokyo release "$work/second/at/another/depth")
first=$work/first/dist second=$work/second/at/another/depth/dist

# The package, the zip, SHA256SUMS, and the page where emscripten is installed.
expected=3
if command -v emcmake >/dev/null; then expected=4; fi
if [ "$(ls "$first")" != "$(ls "$second")" ] || [ "$(ls "$first" | wc -l)" != "$expected" ]; then
  echo "FAIL: release files: [$(ls "$first")] and [$(ls "$second")]" >&2
  exit 1
fi
status=0
for file in "$first"/*; do
  if cmp "$file" "$second/$(basename "$file")"; then
    echo "same bytes: $(basename "$file")"
  else
    status=1
  fi
done
# A failed run keeps both builds to look at.
if [ "$status" == 0 ]; then rm -rf "$work"; fi
exit "$status"
