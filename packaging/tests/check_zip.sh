#!/usr/bin/env bash
# The Windows zip holds exactly its five files in order: the programs as the
# build made them (kvnopen.exe 32-bit, coddecode.exe 64-bit), the two
# read-mes with CR LF line ends and a UTF-8 byte-order mark for Notepad, and
# the licence with CR LF line ends.
#   check_zip.sh ZIP KVNOPEN_EXE CODDECODE_EXE LICENSE
set -euo pipefail
zip=$1 kvnopen_exe=$2 coddecode_exe=$3 license=$4
source "$(dirname "$0")/check_common.sh"

entries=$(unzip -Z1 "$zip")
want=$'kvnopen.exe\ncoddecode.exe\nREADME-ja.txt\nREADME-en.txt\nLICENSE.txt'
[ "$entries" == "$want" ] || fail "zip entries:"$'\n'"$entries"
unzip -q "$zip" -d "$work"

cmp "$kvnopen_exe" "$work/kvnopen.exe" || fail "kvnopen.exe is not the one built"
cmp "$coddecode_exe" "$work/coddecode.exe" || fail "coddecode.exe is not the one built"
format() { x86_64-w64-mingw32-objdump -f "$1" | grep -o 'file format .*'; }
[ "$(format "$work/kvnopen.exe")" == "file format pei-i386" ] || fail "kvnopen.exe: $(format "$work/kvnopen.exe")"
[ "$(format "$work/coddecode.exe")" == "file format pei-x86-64" ] ||
  fail "coddecode.exe: $(format "$work/coddecode.exe")"

for readme in README-ja.txt README-en.txt; do
  file=$work/$readme
  [ "$(head -c 3 "$file" | od -An -tx1)" == " ef bb bf" ] || fail "$readme: no UTF-8 byte-order mark"
  iconv -f UTF-8 -t UTF-16 "$file" >/dev/null || fail "$readme: not UTF-8"
  lines=$(wc -l <"$file")
  [ "$lines" -gt 20 ] || fail "$readme: $lines lines"
  [ "$(grep -c $'\r$' "$file")" == "$lines" ] || fail "$readme: a line does not end in CR LF"
  [ "$(tail -c 1 "$file" | od -An -tx1)" == " 0a" ] || fail "$readme: the last line has no end"
  [ "$(tr -cd '\r' <"$file" | wc -c)" == "$lines" ] || fail "$readme: a CR inside a line"
  ! grep -q '@[A-Z_]*@' "$file" || fail "$readme: a placeholder is left: $(grep -o '@[A-Z_]*@' "$file")"
  # Every heading's rule is as wide as the heading (a Japanese character
  # takes two columns).
  previous=
  while IFS= read -r line; do
    if [[ $line =~ ^(=+|-+)$ ]]; then
      [ "$(LC_ALL=C.UTF-8 wc -L <<<"$previous")" == "${#line}" ] ||
        fail "$readme: the rule under \"$previous\" is ${#line} columns wide"
    fi
    previous=$line
  done < <(sed '1s/^\xef\xbb\xbf//; s/\r$//' "$file")
  for program in kvnopen.exe coddecode.exe; do
    grep -q "$program" "$file" || fail "$readme does not tell $program"
  done
done
cmp <(sed 's/$/\r/' "$license") "$work/LICENSE.txt" || fail "LICENSE.txt is not LICENSE with CR LF"
for readme in README-ja.txt README-en.txt; do
  grep -q "LICENSE.txt" "$work/$readme" || fail "$readme does not name LICENSE.txt"
done
echo "zip $zip: entries, programs, read-mes and licence all right"
