#!/usr/bin/env bash
# The Debian package as a user gets it: unpacked into a scratch root, it holds
# exactly coddecode's files, depends on libc alone, carries the licence, and
# its program, manual page and bash completion work.
# A package of another architecture names the emulator that runs its program.
#   check_deb.sh DEB VERSION CODBUILD STUB LICENSE [EMULATOR]
set -euo pipefail
deb=$1 version=$2 codbuild=$3 stub=$4 license=$5 emulator=${6:-}
source "$(dirname "$0")/check_common.sh"
# The options that "coddecode --help" lists, one a line (-p, --password, ...),
# so that the manual page and the completion are checked against the program.
# An option line has a blank behind its option; a wrapped line of text that
# begins with one ("--force)") is none.
help_options() {
  "$coddecode" --help | grep -oE '^ +(-[a-zA-Z], )?--[a-z-]+( |$)' | tr ',' '\n' | tr -d ' ' | grep .
}
root=$work/root
dpkg-deb -x "$deb" "$root"
program=$root/usr/bin/coddecode
coddecode=$program
if [ -n "$emulator" ]; then
  # Run through a script, as the checks below run the program itself; a
  # copy of the emulator (a static program) stays reachable where the
  # package's folders stand in for the system's.
  cp "$emulator" "$work/emulator"
  coddecode=$work/coddecode
  printf '#!/bin/sh\nexec %s %s "$@"\n' "$work/emulator" "$program" >"$coddecode"
  chmod +x "$coddecode"
fi
export LC_ALL=C.UTF-8

files=$(dpkg-deb -c "$deb" | awk '{print $6}' | grep -v '/$' | sort)
want=$(printf '%s\n' ./usr/bin/coddecode ./usr/share/bash-completion/completions/coddecode \
  ./usr/share/doc/coddecode/changelog.gz ./usr/share/doc/coddecode/copyright \
  ./usr/share/locale/ja/LC_MESSAGES/coddecode.mo \
  ./usr/share/man/ja/man1/coddecode.1.gz ./usr/share/man/man1/coddecode.1.gz)
[ "$files" == "$want" ] || fail "package files:"$'\n'"$files"$'\n'"want:"$'\n'"$want"
depends=$(dpkg-deb -f "$deb" Depends)
[[ $depends =~ ^libc6\ \(\>=\ [0-9.]+\)$ ]] || fail "Depends: $depends"
[ "$(dpkg-deb -f "$deb" Version)" == "$version" ] || fail "package version"
[ "$(dpkg-deb -f "$deb" Suggests)" == bash-completion ] || fail "Suggests: $(dpkg-deb -f "$deb" Suggests)"

# The copyright file is machine-readable (DEP-5) and carries the LICENSE
# file's holders and its whole text under Debian's name for the MIT licence.
copyright=$root/usr/share/doc/coddecode/copyright
holders=$(sed -n 's/^Copyright (c) //p' "$license")
[ -n "$holders" ] || fail "$license has no copyright line"
grep -qx 'Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' "$copyright" ||
  fail "the copyright file is not machine-readable"
grep -qxF "Copyright: $holders" "$copyright" || fail "the copyright file does not name $holders"
text=$(sed -n '/^License: Expat$/,$p' "$copyright" | tail -n +2 | sed 's/^ //; s/^\.$//')
[ "$text" == "$(sed '1,/^Copyright (c)/d' "$license" | sed '/./,$!d')" ] ||
  fail "the copyright file's licence text differs from $license:"$'\n'"$text"

# The program reports the version and the licence, and writes a data file.
want_version="coddecode $version"$'\n'"Copyright (c) $holders. MIT License."
[ "$("$coddecode" --version)" == "$want_version" ] || fail "--version: $("$coddecode" --version)"
head -c 5000 /dev/urandom >"$work/data"
"$codbuild" --stub "$stub" --name SAMPLE --password Moonlit9 --data "$work/data" -o "$work/SAMPLE.COD"
(cd "$work" && "$coddecode" -q -p Moonlit9 SAMPLE.COD)
cmp "$work/data" "$work/SAMPLE.KVN" || fail "data file differs"

# The manual page renders without a warning and tells every option.
page=$root/usr/share/man/man1/coddecode.1.gz
warnings=$(man --warnings -l "$page" 2>&1 >/dev/null)
[ -z "$warnings" ] || fail "man warnings: $warnings"
text=$(MANWIDTH=80 man -l "$page" 2>/dev/null)
for option in $(help_options); do
  grep -qe "$option\b" <<<"$text" || fail "the manual page does not tell $option"
done
# The SYNOPSIS names every option in one of its forms.
synopsis=$(sed -n '/^SYNOPSIS$/,/^[A-Z]/{/^ /p}' <<<"$text")
while read -r forms; do
  found=
  for option in ${forms//,/ }; do
    if grep -qe "$option\b" <<<"$synopsis"; then found=1; fi
  done
  [ -n "$found" ] || fail "the manual page's SYNOPSIS does not name $forms"
done < <("$coddecode" --help | grep -oE '^ +(-[a-zA-Z], )?--[a-z-]+( |$)')
for heading in OPTIONS PASSWORD 'EXIT STATUS' EXAMPLES 'A WRONG PASSWORD CANNOT BE DETECTED'; do
  grep -qx "$heading" <<<"$text" || fail "the manual page has no section $heading"
done

# The Japanese page too, in a Japanese locale, with the same options and
# sections.
page_ja=$root/usr/share/man/ja/man1/coddecode.1.gz
warnings=$(LC_ALL=ja_JP.UTF-8 man --warnings -l "$page_ja" 2>&1 >/dev/null)
[ -z "$warnings" ] || fail "man warnings, Japanese page: $warnings"
text_ja=$(LC_ALL=ja_JP.UTF-8 MANWIDTH=80 man -l "$page_ja" 2>/dev/null)
for option in $(help_options); do
  grep -qe "$option\b" <<<"$text_ja" || fail "the Japanese manual page does not tell $option"
done
for heading in 名前 書式 説明 オプション パスワード 終了ステータス 例 パスワードの誤りは検出できません; do
  grep -qx "$heading" <<<"$text_ja" || fail "the Japanese manual page has no section $heading"
done
# No English word is hyphenated across a line end ("Win-" "dows").
hyphenated=$(grep -E '[A-Za-z][-‐]$' <<<"$text_ja" || true)
[ -z "$hyphenated" ] || fail "the Japanese manual page hyphenates: $hyphenated"
# The index finds the page by its Japanese name line, which reads as written.
mandb -q "$root/usr/share/man"
name_line='coddecode (1) - 暗号ファイルからデータファイルを取り出す'
for query in "apropos -l 暗号ファイル" "whatis -l coddecode"; do
  found=$(LC_ALL=ja_JP.UTF-8 MANPATH=$root/usr/share/man $query | tr -s ' ')
  [ "$found" == "$name_line" ] || fail "$query in Japanese: [$found], want [$name_line]"
done

# The program finds the catalogue where the package puts it: in the
# package's folder for the program installed as /usr/bin/coddecode, which
# the program holds as a fixed path (no variable of the environment leads it
# elsewhere), and the catalogue there is the one built from po/ja.po.
grep -qaF /usr/share/locale "$program" || fail "the program does not name /usr/share/locale"
mo=$root/usr/share/locale/ja/LC_MESSAGES/coddecode.mo
msgunfmt "$mo" >"$work/ja.po"
grep -qF 'msgstr "パスワード: "' "$work/ja.po" || fail "the catalogue holds no Japanese"
if unshare --mount --map-root-user true 2>/dev/null; then
  # Where the package's folders stand in for the system's.
  ja_help=$(unshare --mount --map-root-user bash -c '
    mount --bind "$1/usr/share/locale" /usr/share/locale &&
    mount --bind "$1/usr/bin" /usr/bin &&
    LC_ALL= LANGUAGE= LANG=ja_JP.UTF-8 $2 /usr/bin/coddecode --help' - "$root" \
    "${emulator:+$work/emulator}")
  [[ $ja_help == "使い方: coddecode"* ]] || fail "the installed program in Japanese: $ja_help"
else
  echo "note: no mount namespace here: the installed program's Japanese is not run"
fi

# The completion loads, offers every option, folders after -o and cipher
# files (any case) elsewhere.
completion=$root/usr/share/bash-completion/completions/coddecode
bash -n "$completion"
mkdir -p "$work/files/sub"
touch "$work/files/a.cod" "$work/files/B.COD" "$work/files/my data.cod" "$work/files/notes.txt"
complete_words() {  # WORD... : the completions of the last word, sorted
  (
    cd "$work/files"
    source "$completion"
    COMP_WORDS=(coddecode "$@")
    COMP_CWORD=$#
    _coddecode
    printf '%s\n' "${COMPREPLY[@]}" | sort
  )
}
[ "$(complete_words -)" == "$(help_options | sort)" ] ||
  fail "options completed: $(complete_words -)"
[ "$(complete_words '')" == $'B.COD\na.cod\nmy data.cod\nsub' ] || fail "files completed: $(complete_words '')"
[ "$(complete_words -o '')" == sub ] || fail "after -o: $(complete_words -o '')"
[ "$(complete_words --output = n)" == notes.txt ] || fail "after --output=: $(complete_words --output = n)"
[ -z "$(complete_words -p '')" ] || fail "a password was completed"
echo "package $deb: files, Depends ($depends), program, manual page and completion all right"
