#!/usr/bin/env bash
# The catalogues as translators leave them: the template holds every text of
# the sources as they are, and each translation covers every text of the
# template, all translated, none fuzzy or left over, and passes
# msgfmt --check (its %1, %2, ... are those of the English text).
#   po/check_catalogue.sh
set -euo pipefail
cd "$(dirname "$0")"
status=0
fail() { echo "FAIL: $*" >&2; status=1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

bash make_template.sh "$work/new.pot"
if ! diff -u <(grep -v '^"POT-Creation-Date:' coddecode.pot) \
  <(grep -v '^"POT-Creation-Date:' "$work/new.pot") >"$work/template.diff"; then
  cat "$work/template.diff" >&2
  fail "po/coddecode.pot is not the sources' template: run po/update_catalogue.sh"
fi

for po in *.po; do
  msgcmp "$po" "$work/new.pot" 2>"$work/msgcmp.log" ||
    { cat "$work/msgcmp.log" >&2; fail "$po does not translate every text of the sources"; }
  for kind in --only-fuzzy --untranslated --only-obsolete; do
    left=$(msgattrib "$kind" --no-wrap "$po" | grep -c '^msgid' || true)
    [ "$left" == 0 ] || fail "$po: $left entries by $kind"
  done
  msgfmt --check --statistics -o /dev/null "$po" 2>"$work/msgfmt.log" ||
    { cat "$work/msgfmt.log" >&2; fail "$po: msgfmt --check"; }
  echo "$po: $(cat "$work/msgfmt.log")"
done
exit "$status"
