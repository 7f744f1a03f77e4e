#!/usr/bin/env bash
# After a change of coddecode's texts: makes the template anew from the
# sources and merges it into each translation, where the new and changed
# texts then wait, untranslated or fuzzy, for the translator (the test
# coddecode.catalogue fails until every one is translated).
#   po/update_catalogue.sh
set -euo pipefail
cd "$(dirname "$0")"
bash make_template.sh coddecode.pot
for po in *.po; do
  msgmerge --quiet --update --backup=none --add-location=file --no-wrap "$po" coddecode.pot
  sed -i '/^"POT-Creation-Date: /d' "$po"
done
