#!/usr/bin/env bash
# Writes the catalogue's template: every text of coddecode and of the core
# it words through tr() or marks with tr_noop(), from the sources (tests
# left out).
#   po/make_template.sh OUT.pot
set -euo pipefail
out=$(realpath -m "$1")
cd "$(dirname "$0")/.."
# Sorted, so that the template does not depend on the order find gives.
mapfile -t sources < <(find core decoder -name '*.cpp' -not -path '*/tests/*' | LC_ALL=C sort)
# Qt's format: %1, %2, ... as cod::fill fills them, which msgfmt --check
# then holds each translation to.
xgettext --language=C++ --qt --keyword= --keyword=tr --keyword=tr_noop \
  --flag=tr:1:qt-format --flag=tr_noop:1:qt-format \
  --from-code=UTF-8 --add-location=file --add-comments=TRANSLATORS: --no-wrap \
  --package-name=coddecode --msgid-bugs-address=cod-tools@example.org \
  --copyright-holder='the cipher file tools authors' \
  -o "$out" "${sources[@]}"
# No creation date: the template changes only when a text does, and two
# branches that change different texts merge without a clash in the header.
sed -i '/^"POT-Creation-Date: /d' "$out"
