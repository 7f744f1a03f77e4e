#!/usr/bin/env bash
# One word for each thing in every Japanese text the user reads: coddecode's
# catalogue, the page, kvnopen's texts, the zip's read-me and the manual
# page. Each row names a word that must not come back, where, and the word
# that is used instead.
#   tests/japanese_words.sh SOURCE_DIR
set -euo pipefail
cd "$1"
status=0
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The Japanese of each source, one file each. Only the translations of the
# catalogue, and of the page only its Japanese table and its HTML.
sed -n 's/^msgstr //p; /^msgstr/,/^$/{/^"/p}' po/ja.po >"$work/catalogue"
sed -n '/^    ja: {$/,/^    },$/p' web/page/page.js >"$work/page"
cat web/page/codweb.html >>"$work/page"
cat frontend/logic/*texts*.cpp frontend/logic/*texts*.h >"$work/kvnopen"
cat packaging/README-ja.txt.in >"$work/read-me"
cat packaging/coddecode.ja.1.scd >"$work/manual"
for source in catalogue page kvnopen read-me manual; do
  [ -s "$work/$source" ] || { echo "FAIL: no Japanese text found for $source" >&2; status=1; }
done
grep -q 解読 "$work/page" || { echo "FAIL: the page's Japanese table was not found" >&2; status=1; }

everywhere='catalogue page kvnopen read-me manual'
# kvnopen keeps 下さい, as its fixed texts beside them write it.
new_texts='catalogue page read-me manual'
# pattern (grep -P) | sources | the word to use
rules=(
  "復号|$everywhere|解読 (the window's caption says 解読)"
  "データ ファイル|ﾃﾞｰﾀ ﾌｧｲﾙ|$everywhere|データファイル"
  "空白|単語|最初の語|$everywhere|半角スペース (a full-width space does not end the password)"
  "下さい|$new_texts|ください"
  "解読プログラム|$everywhere|暗号ファイルの DOS プログラム"
  "検査用の値|$everywhere|確認用の値"
  "(?<!状態)変更日時|$everywhere|更新日時 (mtime) / 状態変更日時 (ctime)"
  "進み具合|$everywhere|進行状況"
  "フォルダー|$everywhere|フォルダ"
  "メモリ(?!ー)|$everywhere|メモリー, as ヘッダー, ユーザー, ブラウザー keep their ー"
  "ｳｨﾝﾄﾞｳ|$everywhere|ｳｲﾝﾄﾞｳ, as the notice spells it"
)
for rule in "${rules[@]}"; do
  IFS='|' read -r -a parts <<<"$rule"
  use=${parts[-1]}
  sources=${parts[-2]}
  pattern=$(IFS='|'; echo "${parts[*]:0:${#parts[@]}-2}")
  for source in $sources; do
    if found=$(grep -nP "$pattern" "$work/$source"); then
      echo "FAIL: $source: \"$pattern\" where the texts say $use:"$'\n'"$found" >&2
      status=1
    fi
  done
done
[ "$status" == 0 ] && echo "the Japanese texts use the family's words"
exit "$status"
