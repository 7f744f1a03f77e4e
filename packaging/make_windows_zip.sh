#!/usr/bin/env bash
# Packs the Windows zip with the same bytes on every build: the files in the
# order given, at the root, each with permissions 644 and the time
# SOURCE_DATE_EPOCH (UTC, since zip keeps local DOS times), without the extra
# fields that would carry owners or access times.
#   make_windows_zip.sh ZIP FILE...
set -euo pipefail
zip_file=$(realpath -m "$1")
shift
: "${SOURCE_DATE_EPOCH:?must be set}"

stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT
names=()
for file in "$@"; do
  name=$(basename "$file")
  cp "$file" "$stage/$name"
  chmod 644 "$stage/$name"
  touch -d "@$SOURCE_DATE_EPOCH" "$stage/$name"
  names+=("$name")
done
rm -f "$zip_file"
(cd "$stage" && TZ=UTC zip -q -X -D -9 "$zip_file" "${names[@]}")
