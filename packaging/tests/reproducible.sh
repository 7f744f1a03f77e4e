#!/usr/bin/env bash
# Two release builds of the same sources give the same bytes: each from its
# own copy of the source tree (without .git) in its own folder, one after the
# other, the second with another time zone and umask, then every release file
# compared. The first takes its date from SOURCE_DATE_EPOCH; the second, as a
# tree made by "git archive" does, from packaging/commit-time.
#   reproducible.sh SOURCE WORK
set -euo pipefail
src=$1 work=$2
rm -rf "$work"
mkdir -p "$work"
in_git=
if git -C "$src" rev-parse --show-toplevel >/dev/null 2>&1; then
  in_git=1
  # The commit whose time both builds take, even if another lands meanwhile.
  commit=$(git -C "$src" rev-parse HEAD)
fi

{ read -r SOURCE_DATE_EPOCH && read -r date_from; } < <(bash "$src/packaging/source_date_epoch.sh" "$src") ||
  exit 1
echo "date: $SOURCE_DATE_EPOCH, from $date_from"

copy_tree() {  # FOLDER
  mkdir -p "$1"
  if [ -n "$in_git" ]; then
    # The tree as it is, commits or not: tracked files and new ones.
    (cd "$src" && git ls-files -z --cached --others --exclude-standard |
      tar --null -T - -cf -) | tar -xf - -C "$1"
  else
    tar -C "$src" --exclude=./build --exclude='./build-*' --exclude=./dist -cf - . | tar -xf - -C "$1"
  fi
}
release() {  # FOLDER
  COD_RELEASE_BUILD_DIR=$1/build bash "$1/src/scripts/release" "$1/dist" >"$1/release.log" 2>&1 ||
    { tail -50 "$1/release.log" >&2; exit 1; }
}
# Both copies first, so that a change to the tree during the first build
# cannot reach the second.
second=$work/second/at/another/depth
copy_tree "$work/first/src"
(
  umask 077
  copy_tree "$second/src"
  if [ "$date_from" == "the last commit" ]; then
    # What git archive writes into the file (the tree as it is but for this).
    git -C "$src" archive "$commit" packaging/commit-time | tar -xf - -C "$second/src"
  else
    echo "$SOURCE_DATE_EPOCH" >"$second/src/packaging/commit-time"
  fi
)

(export SOURCE_DATE_EPOCH && release "$work/first")
grep -q '^Release date .*, from SOURCE_DATE_EPOCH$' "$work/first/release.log" ||
  { echo "FAIL: the first build does not say its date is from SOURCE_DATE_EPOCH" >&2; exit 1; }
(unset SOURCE_DATE_EPOCH && umask 077 && TZ=Asia/Tokyo release "$second")
grep -q '^Release date .*, from packaging/commit-time (written by git archive)$' "$second/release.log" ||
  { echo "FAIL: the second build does not say its date is from packaging/commit-time" >&2; exit 1; }

first=$work/first/dist second=$second/dist

# The package, the zip, SHA256SUMS, the page and its service worker where
# emscripten is installed, and a package for each ARM target whose compiler
# and qemu-user are installed.
expected=3
if command -v emcmake >/dev/null; then expected=$((expected + 2)); fi
for arm in aarch64-linux-gnu-g++:qemu-aarch64-static arm-linux-gnueabihf-g++:qemu-arm-static; do
  if command -v "${arm%%:*}" >/dev/null && command -v "${arm#*:}" >/dev/null; then
    expected=$((expected + 1))
  fi
done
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
