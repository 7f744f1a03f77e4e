#!/usr/bin/env bash
# One end-to-end case of kvnopen under Wine, run the way a user would: the
# real kvnopen.exe on a fresh copy of the template prefix, on its own
# headless X server, steered by kvnopen_driver.exe (texts, clicks, message
# boxes, the Open dialog) and by xdotool (real keys).
#   wine_case.sh CASE
# The environment names the programs: KVNOPEN_EXE, DRIVER_EXE,
# DISK_CHECK_EXE (the core's disk check), CODBUILD, STUB, TEMPLATE (the
# prefix of wine_prefix.sh), WORK (a folder for the case) and ARTIFACTS
# (where the screenshot goes).
set -euo pipefail

name=$1
trap 'echo "FAIL [$name]: line $LINENO: $BASH_COMMAND" >&2' ERR
dir=$WORK/$name
rm -rf "$dir"
mkdir -p "$dir/start" "$ARTIFACTS"
cp -a "$TEMPLATE" "$dir/prefix"
# The cipher files lie on the prefix's C: drive, where their DOS paths stay
# short: DOS keeps a current directory of at most 64 bytes, and the stub does
# not run under Wine from a folder deeper than that.
files=$dir/prefix/drive_c/cod
mkdir -p "$files"

export WINEPREFIX=$dir/prefix WINEDEBUG=-all LANG=ja_JP.UTF-8 LC_ALL=ja_JP.UTF-8
export WINEDLLOVERRIDES='mscoree=d;mshtml=d'
# Wine hands the DOS launch copy to DOSBox, which keeps its settings under
# HOME and needs neither a screen nor sound here.
export HOME=$dir SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy
unset WINEARCH

# The user that Wine runs as: root, unless the case calls `unprivileged`
# (root ignores the read-only files that users meet).
run_as=()
unprivileged() {
  # The prefix names the server folder that root's Wine made for it, which
  # another user may not enter: that user's Wine then makes its own.
  rm -f "$WINEPREFIX/wineserver"
  chown -R nobody:nogroup "$dir"
  run_as=(setpriv --reuid=nobody --regid=nogroup --clear-groups)
  # kvnopen and its driver, started at once, would race to make that
  # folder and fail ("error opening file descriptor for wineserver tmpdir
  # file"): a server started first makes it.
  "${run_as[@]}" wineserver -p1
}

Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$dir/display" 2>"$dir/xvfb.log" &
xvfb=$!
cleanup() {
  full_speed
  "${run_as[@]}" wineserver -k 2>/dev/null || true
  "${run_as[@]}" wineserver -w 2>/dev/null || true
  kill "$xvfb" 2>/dev/null || true
  wait "$xvfb" 2>/dev/null || true
  # A failed case keeps its prefix, and the files on its C: drive, to look at.
  if [ -n "${passed:-}" ]; then rm -rf "$dir/prefix"; fi
}
trap cleanup EXIT
for _ in $(seq 100); do
  [ -s "$dir/display" ] && break
  sleep 0.1
done
export DISPLAY=:$(tr -d '\n' <"$dir/display")

fail() {
  echo "FAIL [$name]: $*" >&2
  exit 1
}

# The Windows name of a Unix path: C: for the prefix's drive, else Z:.
winpath() {
  local p=$1 drive=Z:
  if [[ $p == "$WINEPREFIX/drive_c/"* ]]; then
    p=${p#"$WINEPREFIX/drive_c"}
    drive=C:
  fi
  printf '%s%s' "$drive" "${p//\//\\}"
}

# Runs driver steps; their output is left in $dir/out (Wine programs are
# not read through a pipe: that would wait for every child they start).
drive() {
  if ! timeout 60 "${run_as[@]}" wine "$DRIVER_EXE" "$@" >"$dir/out" 2>>"$dir/wine.log"; then
    fail "driver steps '$*': $(cat "$dir/out")"
  fi
  cat "$dir/out" >>"$dir/driver.log"
}

# Starts kvnopen with `start` as its current directory, like a shortcut would,
# with the arguments given ("Open with" gives the cipher file's path).
start_kvnopen() {
  (cd "$dir/start" && exec "${run_as[@]}" wine "$KVNOPEN_EXE" "$@" >"$dir/kvnopen.log" 2>&1) &
  kvnopen_pid=$!  # the Wine process of kvnopen.exe itself: each exec keeps it
  drive window
}

expect_eq() {  # ACTUAL EXPECTED WHAT
  [ "$1" == "$2" ] || fail "$3: got [$1], want [$2]"
}

# Waits for a message box and checks its caption, icon, buttons and text.
expect_box() {  # CAPTION ICON BUTTONS TEXT
  drive box "$(winpath "$dir/box.txt")"
  expect_eq "$(cat "$dir/out")" "caption=$1"$'\n'"icon=$2"$'\n'"buttons=$3" "message box"
  printf '%s' "$4" >"$dir/box.want"
  cmp -s "$dir/box.txt" "$dir/box.want" ||
    fail "message box text: got [$(cat "$dir/box.txt")], want [$4]"
}

# Lines joined by CR LF, the last one without.
crlf_lines() {
  local text=
  for line in "$@"; do text+=$line$'\r\n'; done
  printf '%s' "${text%$'\r\n'}"
}

notice_text() {  # LAUNCH_COPY
  crlf_lines \
    "DOSﾌﾟﾛﾝﾌﾟﾄ ｳｲﾝﾄﾞｳが表示され、暗号の解読が実行されます。" \
    "解読されたﾌｧｲﾙは､暗号ﾌｧｲﾙと同じﾌｫﾙﾀﾞに作成されます｡" \
    "DOSﾌﾟﾛﾝﾌﾟﾄ ｳｲﾝﾄﾞｳは､自動的には閉じません｡" \
    "ﾀｲﾄﾙﾊﾞｰに完了の文字が表示されたら､ｳｲﾝﾄﾞｳ右上のＸﾎﾞﾀﾝをｸﾘｯｸして" \
    "手動でｳｲﾝﾄﾞｳを閉じて下さい｡" \
    "" \
    "ﾊﾟｽﾜｰﾄﾞに誤りがあっても解読されたﾌｧｲﾙは作成されますが､" \
    "そのﾌｧｲﾙは､正しく解読されていません｡" \
    "" \
    "$1" \
    "というﾌｧｲﾙが作成されますが、解読後は不要ですので削除して下さい。"
}

# A cipher file around the built stub whose data file is $dir/data.bin.
make_cipher() {  # PATH BASE_NAME PASSWORD
  mkdir -p "$(dirname "$1")"
  "$CODBUILD" --stub "$STUB" --name "$2" --password "$3" --data "$dir/data.bin" -o "$1"
}
# The plain head, then every byte value eleven times: three blocks of the
# stub's 1024, the last one short.
every_byte=$(printf '\\x%02x' $(seq 0 255))
{
  printf '@db_typ'
  for _ in $(seq 11); do printf "$every_byte"; done
} >"$dir/data.bin"

# Waits until the data file that the stub writes holds the fixture's bytes.
expect_data_file() {  # FOLDER BASE_NAME
  local file
  for _ in $(seq 300); do
    file=$(find "$1" -maxdepth 1 -iname "$2.kvn" | head -n1)
    [ -n "$file" ] && cmp -s "$file" "$dir/data.bin" && return 0
    sleep 0.1
  done
  fail "no data file $2.kvn with the fixture's bytes in $1: $(ls -la "$1")"
}

# kvnopen's X window, once it is mapped.
x_window() {
  local id
  for _ in $(seq 100); do
    id=$(xdotool search --onlyvisible --name 'Ver1\.0$' 2>/dev/null | head -n1) || true
    [ -n "$id" ] && break
    sleep 0.1
  done
  [ -n "$id" ] || fail "no X window for kvnopen"
  echo "$id"
}

# xdotool types into the focused X window: give it kvnopen's.
focus_window() {
  xdotool windowfocus --sync "$(x_window)"
}

keys() { xdotool key --delay 100 "$@"; }

# The colours of a column of the screenshot, one a line, from (X, Y) down.
column_colours() {  # PNG X Y HEIGHT
  convert "$1" -crop "1x$4+$2+$3" +repage -depth 8 txt:- | awk 'NR > 1 { print $3 }'
}

# Each text box keeps its sunken border: the two left columns of its edge
# show, all the way down, the colours of the two top rows of that edge. A
# label painting over its box leaves its background colour there instead.
expect_whole_box_borders() {
  drive sleep 300
  import -window root "$dir/screen.png"
  local box left top right bottom i edge
  for box in txtCodFileName txtPassword; do
    drive rect "$box"
    read -r left top right bottom <"$dir/out"
    for i in 0 1; do
      edge=$(column_colours "$dir/screen.png" $(((left + right) / 2)) $((top + i)) 1)
      column_colours "$dir/screen.png" $((left + i)) $((top + 2)) $((bottom - top - 4)) |
        sort -u >"$dir/column"
      expect_eq "$(cat "$dir/column")" "$edge" "$box: column $i of its left border"
    done
  done
}

expect_focus() {
  drive focus
  expect_eq "$(cat "$dir/out")" "$1" "focus"
}

# ---------------------------------------------------------------------------
# The cases.

window_facts() {  # CLIENT_SIZE
  drive facts
  expect_eq "$(cat "$dir/out")" "client=$1
centred=yes
sizable=0
minimize=0
maximize=0
sysmenu=1
owned=1
appwindow=0
passwordchar=*" "window facts"
}

case_window() {
  start_kvnopen
  window_facts 384x129
  drive expect lblMessage "Kolvane/Dravelle用ﾃﾞｰﾀ 共用 " \
    expect lblCodFileName "暗号ﾌｧｲﾙ：" expect lblPassword "ﾊﾟｽﾜｰﾄﾞ：" \
    expect cmdCodFileName "参照..." expect cmdExecution "実行(&E)" \
    expect frmCancel "ｷｬﾝｾﾙ(&C)" expect txtCodFileName "" expect txtPassword ""
  expect_focus txtCodFileName
  drive version "$(winpath "$KVNOPEN_EXE")"
  expect_eq "$(cat "$dir/out")" "language=1041
InternalName=kvnopen
OriginalFilename=kvnopen.exe
FileVersion=1.00
ProductVersion=1.00
fixed=1.0.0.0" "version record"
  import -window "$(x_window)" "$ARTIFACTS/kvnopen-window.png"
  [ -s "$ARTIFACTS/kvnopen-window.png" ] || fail "no screenshot"
  expect_whole_box_borders
}

# Twips follow the screen's real DPI: 5760 x 1935 twips at 144 dpi.
case_window_at_144_dpi() {
  wine reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d 144 /f \
    >>"$dir/wine.log" 2>&1
  start_kvnopen
  window_facts 576x194
  expect_whole_box_borders
}

# A fixed dialog's system menu holds 移動 and 閉じる only: the first item
# moves the window, the second closes it.
case_system_menu() {
  start_kvnopen
  focus_window
  drive rect window
  local before
  before=$(cat "$dir/out")
  keys alt+space
  drive sleep 300
  import -window root "$ARTIFACTS/kvnopen-system-menu.png"
  keys Return Right Right Right Return
  drive sleep 300 rect window
  [ "$(cat "$dir/out")" != "$before" ] || fail "the first item did not move the window"
  focus_window
  keys alt+space Down Return
  drive gone
}

case_empty_file_box() {
  start_kvnopen
  drive set txtPassword secret click cmdExecution
  expect_box kvnopen no 1 "暗号ﾌｧｲﾙを指定して下さい。"
  drive press 1 nobox expect txtPassword secret
}

case_empty_password_box() {
  make_cipher "$files/sample.cod" SAMPLE secret
  start_kvnopen
  drive set txtCodFileName "$(winpath "$files/sample.cod")" click cmdExecution
  expect_box kvnopen no 1 "ﾊﾟｽﾜｰﾄﾞを入力して下さい。"
  drive press 1 nobox
  [ ! -e "$files/sample.exe" ] || fail "a launch copy was made"
}

# Browsing twice keeps the second path; with "*.*" any existing file will do.
case_browse_twice_replaces_the_path() {
  make_cipher "$files/first.cod" FIRST secret
  printf 'any file' >"$files/second.txt"
  start_kvnopen
  drive click cmdCodFileName open "$(winpath "$files/first.cod")" \
    expect txtCodFileName "$(winpath "$files/first.cod")" \
    click cmdCodFileName open "$(winpath "$files/second.txt")" \
    expect txtCodFileName "$(winpath "$files/second.txt")"
}

case_browse_cancel_keeps_typed_path() {
  start_kvnopen
  drive set txtCodFileName 'typed by hand.cod' click cmdCodFileName cancel-open \
    idle nobox expect txtCodFileName 'typed by hand.cod'
}

# The whole road: browse to the cipher file, execute, read the notice, and
# find the data file that the stub wrote beside the cipher file, although
# kvnopen was started in another folder.
whole_road() {  # FOLDER [PASSWORD_AS_TYPED PASSWORD_AS_THE_STUB_SEES_IT]
  local folder=$1 typed=${2:-secret} bytes=${3:-secret}
  make_cipher "$folder/sample.cod" SAMPLE "$bytes"
  local cod exe
  cod=$(winpath "$folder/sample.cod")
  exe=$(winpath "$folder/sample.exe")
  start_kvnopen
  drive click cmdCodFileName open "$cod" expect txtCodFileName "$cod" \
    set txtPassword "$typed" click cmdExecution
  expect_box ご注意 yes 1 "$(notice_text "$exe")"
  cmp -s "$folder/sample.cod" "$folder/sample.exe" || fail "launch copy differs from the cipher file"
  drive press 1 gone
  expect_data_file "$folder" SAMPLE
  [ -z "$(find "$dir/start" -iname '*.kvn')" ] || fail "a data file landed in the start folder"
}

case_whole_road() {
  whole_road "$files/plain"
}

# A program named by the path before its first space must not be started.
case_path_with_spaces() {
  make_cipher "$files/my.exe" DECOY secret
  whole_road "$files/my data"
  [ -z "$(find "$dir/start" "$files" -iname 'decoy.kvn')" ] || fail "the program before the space ran"
}

# A full-width password reaches the stub as its code page 932 bytes.
case_full_width_password() {
  whole_road "$files/plain" "ＰＷ" $'\x82\x6f\x82\x76'
}

# The launch copy of an earlier run, the same bytes, is replaced without a question.
case_earlier_launch_copy_is_replaced_silently() {
  make_cipher "$files/sample.cod" SAMPLE secret
  cp "$files/sample.cod" "$files/sample.exe"
  start_kvnopen
  drive set txtCodFileName "$(winpath "$files/sample.cod")" set txtPassword secret \
    click cmdExecution
  expect_box ご注意 yes 1 "$(notice_text "$(winpath "$files/sample.exe")")"
  drive press 1 gone
}

# Japanese folder and file names reach the launch copy and the notice intact.
# (The DOS program itself does not run from such a folder under Wine, so the
# data file is not looked for here.)
# A path pasted with Explorer's quotes and typed with "/": the launch copy
# lies beside the cipher file, and so does the data file, although kvnopen
# runs in another folder and no Open dialog changed it.
case_pasted_path_lands_beside_the_cipher_file() {
  make_cipher "$files/v1.2/sample.cod" SAMPLE secret
  start_kvnopen
  drive set txtCodFileName ' "C:/cod/v1.2/sample.cod" ' set txtPassword secret click cmdExecution
  expect_box ご注意 yes 1 "$(notice_text "C:/cod/v1.2/sample.exe")"
  cmp -s "$files/v1.2/sample.cod" "$files/v1.2/sample.exe" ||
    fail "launch copy differs from the cipher file"
  drive press 1 gone
  expect_data_file "$files/v1.2" SAMPLE
  [ -z "$(find "$dir/start" -iname '*.kvn')" ] || fail "a data file landed in the start folder"
}

# A cipher file copied from a CD stays read-only, and so does a launch copy
# that an older front end left. Run twice by a user (not root), each run
# replaces the launch copy, which stays writable for the user to delete, and
# writes the data file.
case_read_only_cipher_file_twice() {
  make_cipher "$files/sample.cod" SAMPLE secret
  chmod 444 "$files/sample.cod"
  cp -p "$files/sample.cod" "$files/sample.exe"
  unprivileged
  local run
  for run in 1 2; do
    start_kvnopen
    drive set txtCodFileName "$(winpath "$files/sample.cod")" set txtPassword secret \
      click cmdExecution
    expect_box ご注意 yes 1 "$(notice_text "$(winpath "$files/sample.exe")")"
    drive press 1 gone
    expect_data_file "$files" SAMPLE
    [ -n "$(find "$files/sample.exe" -perm -u=w)" ] || fail "run $run: the launch copy is read-only"
    find "$files" -iname 'sample.kvn' -delete
  done
}

# ---------------------------------------------------------------------------
# The native route: where the system runs no DOS programs, kvnopen deciphers
# the cipher file itself.

completion_text() {  # DATA_FILE
  crlf_lines \
    "暗号の解読が完了しました。" \
    "" \
    "$1" \
    "というﾌｧｲﾙが作成されました。" \
    "" \
    "ﾊﾟｽﾜｰﾄﾞが間違っていた場合、このﾌｧｲﾙは正しく解読されていません。"
}

# The completion box names DATA_FILE, which holds the fixture's bytes; its
# OK ends kvnopen.
expect_completed() {  # DATA_FILE
  expect_box 暗号ﾃﾞｰﾀ解読ﾕｰﾃｨﾘﾃｨ yes 1 "$(completion_text "$(winpath "$1")")"
  cmp -s "$1" "$dir/data.bin" || fail "the data file differs from the fixture"
  drive press 1 gone
}

# Exactly these names in FOLDER: no launch copy, no temporary file left.
# A data file given up unfinished is closed, and so removed, on a thread of
# its own while the window takes input again: it has a few seconds to go.
expect_files() {  # FOLDER NAME...
  local want start=$SECONDS
  want=$(printf '%s\n' "${@:2}" | sort)
  while compgen -G "$1/.coddecode-*" >/dev/null && ((SECONDS - start < 10)); do
    sleep 0.05
  done
  expect_eq "$(ls -A "$1" | sort)" "$want" "files in $1"
}

# 64-bit Windows: under WOW64 no launch copy is made and no notice shown.
case_native_whole_road() {
  local folder=$files/plain
  make_cipher "$folder/sample.cod" SAMPLE secret
  start_kvnopen
  drive click cmdCodFileName open "$(winpath "$folder/sample.cod")" set txtPassword secret \
    click cmdExecution
  expect_completed "$folder/SAMPLE.KVN"
  expect_files "$folder" sample.cod SAMPLE.KVN
}

# The data file of a native run is marked for deletion through kernel32
# where the system has the call, as Wine has; through ntdll on Windows XP.
# Both ways: the complete file is put in place, and a process killed while
# it writes one leaves nothing but the earlier data file; and where the mark
# is refused, nothing is left that the next run cannot remove, and a mark
# that cannot be cleared is the error reported.
case_deletion_marks() {
  if ! timeout 60 wine "$DISK_CHECK_EXE" "$(winpath "$files")" >"$dir/out" 2>>"$dir/wine.log"; then
    fail "$(cat "$dir/out")"
  fi
  expect_eq "$(tr -d '\r' <"$dir/out")" "system: SetFileInformationByHandle" "the disk check"
}

# A 32-bit system whose DOS loader is no program refuses the launch copy
# with 193, as 64-bit Windows does: the launch copy goes again and the
# native route writes the data file.
case_no_dos_subsystem_falls_back_to_the_native_route() {
  make_cipher "$files/sample.cod" SAMPLE secret
  local vdm
  for vdm in "$WINEPREFIX"/drive_c/windows/{system32,syswow64}/winevdm.exe; do
    if [ -e "$vdm" ]; then printf 'no program' >"$vdm"; fi
  done
  export WINEDLLOVERRIDES="$WINEDLLOVERRIDES;winevdm.exe=n"
  start_kvnopen
  drive set txtCodFileName "$(winpath "$files/sample.cod")" set txtPassword secret \
    click cmdExecution
  expect_box ご注意 yes 1 "$(notice_text "$(winpath "$files/sample.exe")")"
  drive press 1
  # The notice promised a DOS window and a copy to delete: this box says
  # neither is there.
  expect_box 暗号ﾃﾞｰﾀ解読ﾕｰﾃｨﾘﾃｨ yes 1 "$(crlf_lines \
    "このｼｽﾃﾑではDOSﾌﾟﾛｸﾞﾗﾑを起動できないため、DOSﾌﾟﾛﾝﾌﾟﾄ ｳｲﾝﾄﾞｳは使わずに、" \
    "このｳｲﾝﾄﾞｳで暗号を解読しました。" \
    "$(winpath "$files/sample.exe")" \
    "というﾌｧｲﾙは不要になったため削除しました。" \
    "" \
    "$(completion_text "$(winpath "$files/SAMPLE.KVN")")")"
  cmp -s "$files/SAMPLE.KVN" "$dir/data.bin" || fail "the data file differs from the fixture"
  drive press 1 gone
  expect_files "$files" sample.cod SAMPLE.KVN
}

# A 32-bit system without the DOS subsystem installed: its loader is not in
# the system folder, so kvnopen deciphers at once, with no notice that
# would promise a DOS window.
case_no_dos_loader_takes_the_native_route_without_a_notice() {
  make_cipher "$files/sample.cod" SAMPLE secret
  rm -f "$WINEPREFIX"/drive_c/windows/{system32,syswow64}/winevdm.exe
  start_kvnopen
  drive set txtCodFileName "$(winpath "$files/sample.cod")" set txtPassword secret \
    click cmdExecution
  expect_completed "$files/SAMPLE.KVN"
  expect_files "$files" sample.cod SAMPLE.KVN
}

# A folder the user may not write (a CD, say), on a system that runs DOS
# programs: no launch copy could go there, so kvnopen deciphers itself and
# asks where the data file goes, proposing its stored name.
case_read_only_folder_asks_where_to_save() {
  make_cipher "$files/cd/sample.cod" SAMPLE secret
  mkdir "$files/out"
  # The Save dialog roots its folders at the user's desktop, which Wine
  # names after the Unix user but does not make for a new one.
  mkdir -p "$WINEPREFIX/drive_c/users/nobody/Desktop"
  unprivileged
  chown root:root "$files/cd"
  chmod 555 "$files/cd"
  start_kvnopen
  drive set txtCodFileName "$(winpath "$files/cd/sample.cod")" set txtPassword secret \
    click cmdExecution save "$(winpath "$files/out/SAMPLE.KVN")"
  expect_eq "$(cat "$dir/out")" "proposed=SAMPLE.KVN" "the Save dialog's proposed name"
  expect_completed "$files/out/SAMPLE.KVN"
  expect_files "$files/cd" sample.cod
}

# The attributes of FILE as Wine's attrib shows them ("A", "AR", "AHR", ...),
# and set, each letter of LETTERS (attrib takes one a call).
attributes_of() {  # FILE
  "${run_as[@]}" wine attrib "$(winpath "$1")" >"$dir/attrib.out" 2>>"$dir/wine.log"
  sed 's/[A-Z]:\\.*//' "$dir/attrib.out" | tr -d ' \r\n'
}
set_attributes() {  # FILE LETTERS
  local i
  for ((i = 0; i < ${#2}; i++)); do
    "${run_as[@]}" wine attrib "+${2:i:1}" "$(winpath "$1")" >>"$dir/wine.log" 2>&1
  done
}

# An earlier data file that the user made read-only, or read-only and
# hidden, which the stub could not create over: kvnopen asks first. No keeps
# it as it was, attributes and all, and leaves nothing else; yes puts the
# data file in its place, neither read-only nor hidden.
expect_read_only_question() {  # DATA_FILE
  drive click cmdExecution
  expect_box ご注意 yes 6,7 "$(crlf_lines "$(winpath "$1")" \
    "という読み取り専用のﾌｧｲﾙが既にあります。" "解読したﾌｧｲﾙで置き換えてもよろしいですか？")"
}

case_read_only_data_file_is_replaced_on_yes_only() {
  make_cipher "$files/sample.cod" SAMPLE secret
  local data_file=$files/SAMPLE.KVN flags before
  # In the order attrib shows them.
  for flags in R HR; do
    printf 'earlier' >"$data_file"
    set_attributes "$data_file" "$flags"
    before=$(attributes_of "$data_file")
    expect_eq "$(tr -cd HR <<<"$before")" "$flags" "the earlier data file's attributes"
    start_kvnopen
    drive set txtCodFileName "$(winpath "$files/sample.cod")" set txtPassword secret
    expect_read_only_question "$data_file"
    drive press 7 idle nobox window
    expect_eq "$(cat "$data_file")" earlier "$flags: the data file after no"
    expect_eq "$(attributes_of "$data_file")" "$before" "$flags: its attributes after no"
    expect_files "$files" sample.cod SAMPLE.KVN
    expect_read_only_question "$data_file"
    drive press 6
    expect_completed "$data_file"
    expect_eq "$(attributes_of "$data_file")" A "$flags: the new data file's attributes"
    expect_files "$files" sample.cod SAMPLE.KVN
  done
}

# What the native route refuses gets a message, and the window stays: a
# password the stub could not use, a stored name that Windows reserves.
case_native_route_refusals() {
  make_cipher "$files/device.cod" CON secret
  start_kvnopen
  drive set txtCodFileName "$(winpath "$files/device.cod")" set txtPassword x click cmdExecution
  expect_box kvnopen no 1 "ﾊﾟｽﾜｰﾄﾞが短すぎます。半角ｽﾍﾟｰｽより前に2ﾊﾞｲﾄ(半角2文字)以上入力して下さい。"
  # The focus waits in the box to mend.
  drive press 1 idle
  expect_focus txtPassword
  drive set txtPassword "secret" click cmdExecution
  expect_box kvnopen no 1 "$(crlf_lines "暗号ﾌｧｲﾙに記録されたﾌｧｲﾙ名では、ﾌｧｲﾙを作成できません。" \
    "ﾊﾟｽﾜｰﾄﾞに誤りがないか確認して下さい。")"
  drive press 1 idle nobox window
  expect_files "$files" device.cod
}

# A Windows program renamed to ".cod" is never copied to ".exe" or started.
case_renamed_program_is_refused() {
  cp "$DRIVER_EXE" "$files/program.cod"
  start_kvnopen
  drive set txtCodFileName "$(winpath "$files/program.cod")" set txtPassword secret \
    click cmdExecution
  expect_box kvnopen no 1 "$(crlf_lines "$(winpath "$files/program.cod")" \
    "は暗号ﾌｧｲﾙではないか、途中で切れています。")"
  drive press 1 idle nobox window expect txtPassword secret
  expect_focus txtCodFileName
  expect_files "$files" program.cod
}

# A cipher file at PATH whose data file, LARGE.KVN, is the plain head and
# MIB MiB from SOURCE; with `keep` that data file stays as $dir/large.bin.
make_large_cipher() {  # PATH MIB SOURCE [keep]
  { printf '@db_typ'; head -c $(($2 << 20)) "$3"; } >"$dir/large.bin"
  "$CODBUILD" --stub "$STUB" --name LARGE --password secret --data "$dir/large.bin" -o "$1"
  [ "${4:-}" == keep ] || rm "$dir/large.bin"
}

# A cipher file at PATH of MIB MiB whose data file is LARGE.KVN, made at
# once: the fixture's payload, then zeros (a sparse file) up to the size.
# What it deciphers to is of no use: for runs that are stopped.
make_sized_cipher() {  # PATH MIB
  make_cipher "$1" LARGE secret
  truncate -s $(($2 << 20)) "$1"
}

# Starts a native run long enough to watch: a cipher file of MIB MiB,
# executed, and its progress bar up.
start_long_run() {  # MIB
  make_sized_cipher "$files/large.cod" "$1"
  start_kvnopen
  drive set txtCodFileName "$(winpath "$files/large.cod")" set txtPassword secret \
    click cmdExecution progress
}

# kvnopen held still (SIGSTOP) and let go again (SIGCONT): the whole
# process, all its threads together, so that none of them waits for a lock
# that a stopped one holds.
hold_still() { kill -STOP "$kvnopen_pid"; }
let_go() { kill -CONT "$kvnopen_pid"; }

# Slows kvnopen down until `full_speed`: it runs for ON_MS, then stands
# still for OFF_MS, and again.
slow_down() {  # ON_MS OFF_MS
  local on off
  printf -v on '%d.%03d' $(($1 / 1000)) $(($1 % 1000))
  printf -v off '%d.%03d' $(($2 / 1000)) $(($2 % 1000))
  (
    # `read -t` on a pipe that nobody writes: a sleep without a fork.
    exec {pause}<> <(:)
    while hold_still 2>/dev/null; do
      read -r -t "$off" -u "$pause" || true
      let_go 2>/dev/null || break
      read -r -t "$on" -u "$pause" || true
    done
  ) &
  slowing=$!
}

full_speed() {
  [ -n "${slowing:-}" ] || return 0
  kill "$slowing" 2>/dev/null || true
  wait "$slowing" 2>/dev/null || true
  slowing=
  let_go 2>/dev/null || true
}

# What the native run has written so far: the size of its temporary file
# beside the data file (0 while there is none).
written_so_far() {
  local file size=0 bytes
  for file in "$files"/.coddecode-*; do
    [ -e "$file" ] || continue
    bytes=$(stat -c %s "$file")
    ((bytes > size)) && size=$bytes
  done
  echo "$size"
}

# Clicks execute, and stops the native run once it has written BYTES: with
# the cancel button, with Alt+C (`keys`) or with the close box (`close`).
# At full speed a run of a few hundred MiB is over in a fraction of a second,
# and the bar, which a 50 ms timer moves, trails the work by up to 50 ms of
# it: a click when the bar stands at 90 % can come after the end. So kvnopen
# runs in slices of 2 ms and the bytes are counted while it stands still
# between them; at the mark the driver posts the click (or xdotool the keys)
# before kvnopen goes on, and kvnopen takes it within the next slices. The
# last 4 MiB before the mark go in slices 60 ms apart, so that the timer
# moves the bar in each and the bar stands where the work stood a slice
# before. The driver's output ($dir/out) says where the bar stood at the
# stop.
stop_when_written() {  # BYTES button|keys|close
  local go=$dir/go how=(click frmCancel)
  [ "$2" == close ] && how=(close)
  [ "$2" == keys ] && how=() && focus_window
  rm -f "$go"
  (drive click cmdExecution progress await "$(winpath "$go")" "${how[@]}" \
    remove "$(winpath "$go")" bar) &
  local driver=$!
  exec {pause}<> <(:)  # `read -t` on a pipe that nobody writes: a sleep without a fork
  local start=$SECONDS written
  while hold_still && written=$(written_so_far) && ((written < $1)); do
    kill -0 "$driver" 2>/dev/null || fail "the driver steps of the run ended: $(cat "$dir/out")"
    ((SECONDS - start < 60)) || fail "the run has not written $1 bytes in a minute"
    if ((written < $1 - (4 << 20))); then
      read -r -t 0.003 -u "$pause" || true
    else
      read -r -t 0.060 -u "$pause" || true
    fi
    let_go
    read -r -t 0.002 -u "$pause" || true
  done
  # The X server queues the keys for kvnopen, which reads them once it goes on.
  [ "$2" != keys ] || xdotool key alt+c
  touch "$go"
  while [ -e "$go" ]; do
    ((SECONDS - start < 60)) || fail "the driver did not take the mark"
    read -r -t 0.001 -u "$pause" || true
  done
  exec {pause}<&-
  slow_down 2 3
  wait "$driver" || fail "the driver steps of the run failed"
}

# 200 MiB take long enough for the progress bar; cancel stops the run,
# leaves nothing behind and gives the window back.
case_large_file_shows_progress_and_cancels() {
  start_long_run 200
  drive enabled cmdExecution click frmCancel
  expect_eq "$(cat "$dir/out")" 0 "the execute button during the run"
  # The run has ended when the window takes input again.
  drive wait-enabled cmdExecution idle nobox window
  drive enabled cmdExecution
  expect_eq "$(cat "$dir/out")" 1 "the execute button after the run"
  expect_files "$files" large.cod
}

# Cancel at 10, 50 and 90 % of the run, on 100 and 400 MiB, in one window,
# with an earlier data file of the same name in the folder: each run stops,
# leaves neither its temporary file nor a part of the data file, keeps the
# earlier data file byte for byte and shows no box, and the window takes
# input again for the next run. Then at 90 % Alt+C, and the close box, which
# ends kvnopen once the run has stopped. Prints where the bar stood at each
# stop.
case_cancel_at_three_points() {
  local mib percent how stops=
  make_sized_cipher "$files/100.cod" 100
  make_sized_cipher "$files/400.cod" 400
  head -c 100000 /dev/urandom >"$files/LARGE.KVN"
  cp "$files/LARGE.KVN" "$dir/earlier.kvn"
  start_kvnopen
  drive set txtPassword secret
  while read -r mib percent how; do
    drive set txtCodFileName "$(winpath "$files/$mib.cod")"
    stop_when_written $((percent * (mib << 20) / 100)) "$how"
    stops+="$mib MiB, $percent %, $how: $(cat "$dir/out")"$'\n'
    if [ "$how" == close ]; then
      drive gone
    else
      drive wait-enabled cmdExecution
    fi
    full_speed
    [ "$how" == close ] || drive idle nobox
    expect_files "$files" 100.cod 400.cod LARGE.KVN
    cmp -s "$files/LARGE.KVN" "$dir/earlier.kvn" ||
      fail "$mib MiB, $percent %, $how: the earlier data file changed"
  done <<'EOF'
100 10 button
100 50 button
100 90 button
400 10 button
400 50 button
400 90 button
100 90 keys
400 90 close
EOF
  printf '%s' "$stops"
}

# The window's picture during a native run; then the close box stops the
# run, leaves nothing behind and ends kvnopen. kvnopen is held still while
# the picture is taken, which on a loaded machine can outlast the run.
case_native_run_screenshot_and_close() {
  start_long_run 400
  hold_still
  import -window "$(x_window)" "$ARTIFACTS/kvnopen-native-run.png"
  let_go
  drive close gone
  [ -s "$ARTIFACTS/kvnopen-native-run.png" ] || fail "no screenshot"
  expect_files "$files" large.cod
}

# "Open with" and a file dropped onto the program's icon start kvnopen with
# the path: it waits in the file box, the focus in the password box.
case_command_line_names_the_file() {
  make_cipher "$files/sample.cod" SAMPLE secret
  start_kvnopen "$(winpath "$files/sample.cod")"
  drive expect txtCodFileName "$(winpath "$files/sample.cod")"
  expect_focus txtPassword
  drive set txtPassword secret click cmdExecution
  expect_completed "$files/SAMPLE.KVN"
}

case_dropped_file_fills_the_file_box() {
  make_cipher "$files/sample.cod" SAMPLE secret
  start_kvnopen
  drive set txtCodFileName 'typed by hand.cod' drop "$(winpath "$files/sample.cod")" \
    expect txtCodFileName "$(winpath "$files/sample.cod")" window
}

# A Japanese password reaches the cipher as its code page 932 bytes, and a
# stored name of double-byte characters names the data file, "表" too,
# whose second byte is the backslash's.
case_japanese_password_and_stored_name() {
  make_cipher "$files/sample.cod" $'\x95\x5c\x88\xc3\x8d\x86' \
    $'\x82\x6f\x82\x76\x93\xfa\x96\x7b'
  start_kvnopen
  drive set txtCodFileName "$(winpath "$files/sample.cod")" set txtPassword "ＰＷ日本" \
    click cmdExecution
  expect_completed "$files/表暗号.KVN"
}

case_japanese_names() {
  make_cipher "$files/暗号ﾃﾞｰﾀ/ｻﾝﾌﾟﾙ.cod" SAMPLE secret
  start_kvnopen
  drive set txtCodFileName "$(winpath "$files/暗号ﾃﾞｰﾀ/ｻﾝﾌﾟﾙ.cod")" set txtPassword secret \
    click cmdExecution
  expect_box ご注意 yes 1 "$(notice_text "$(winpath "$files/暗号ﾃﾞｰﾀ/ｻﾝﾌﾟﾙ.exe")")"
  cmp -s "$files/暗号ﾃﾞｰﾀ/ｻﾝﾌﾟﾙ.cod" "$files/暗号ﾃﾞｰﾀ/ｻﾝﾌﾟﾙ.exe" ||
    fail "launch copy differs from the cipher file"
  drive press 1 gone
}

case_missing_file_ends_with_error() {
  start_kvnopen
  drive set txtCodFileName "$(winpath "$files/missing.cod")" set txtPassword secret \
    click cmdExecution box "$(winpath "$dir/box.txt")"
  expect_eq "$(cat "$dir/out")" $'caption=kvnopen\nicon=no\nbuttons=1' "error box"
  local first second
  first=$(head -n1 "$dir/box.txt")
  second=$(tail -n +2 "$dir/box.txt")
  expect_eq "$first" $'ｴﾗｰ番号: 2\r' "error number line"
  [ -n "$second" ] || fail "the error box names no description"
  drive press 1 gone
}

case_another_file_is_not_replaced_on_no() {
  make_cipher "$files/sample.cod" SAMPLE secret
  printf 'another program' >"$files/sample.exe"
  local exe
  exe=$(winpath "$files/sample.exe")
  start_kvnopen
  drive set txtCodFileName "$(winpath "$files/sample.cod")" set txtPassword secret \
    click cmdExecution
  expect_box ご注意 yes 6,7 "$(crlf_lines "$exe" "という別のﾌｧｲﾙが既にあります。" \
    "暗号ﾌｧｲﾙで置き換えてもよろしいですか？")"
  drive press 7 idle nobox window
  expect_eq "$(cat "$files/sample.exe")" 'another program' "file under the launch copy path"
}

case_cancel_button_ends() {
  start_kvnopen
  drive click frmCancel gone
}

case_close_box_ends() {
  start_kvnopen
  drive close gone
}

# Real keys: the tab order, Enter and Esc bound to no button, Alt+E and Alt+C.
case_keys() {
  start_kvnopen
  focus_window
  expect_focus txtCodFileName
  keys a b c
  drive expect txtCodFileName abc
  local order=(cmdCodFileName txtPassword cmdExecution frmCancel txtCodFileName)
  for want in "${order[@]}"; do
    keys Tab
    expect_focus "$want"
  done
  # A letter typed behind them reaches the file box only once both are
  # handled, and only if neither opened a box (which would take the keys).
  keys Return Escape End z
  drive expect txtCodFileName abcz idle nobox window
  drive set txtCodFileName ''
  keys alt+e
  expect_box kvnopen no 1 "暗号ﾌｧｲﾙを指定して下さい。"
  drive press 1
  focus_window
  keys alt+c
  drive gone
}

# ---------------------------------------------------------------------------
# Not tests: bench/time_kvnopen_native.sh runs these in this prefix.

now_ns() { date +%s%N; }
median() { printf '%s\n' "$@" | sort -n | sed -n "$((($# + 1) / 2))p"; }

# The native route of kvnopen.exe EXE on CIPHER, from the click on the
# execute button to the completion box in ms (into run_ms), the data file's
# flush to disk included and the driver's own start left out; the data file
# is checked against WANT and removed.
time_native_run() {  # EXE CIPHER DATA_FILE WANT
  KVNOPEN_EXE=$1 start_kvnopen
  drive set txtCodFileName "$(winpath "$2")" set txtPassword secret
  # The driver's own start, paid again by the timed step below.
  local start idle end
  start=$(now_ns)
  drive window
  idle=$(($(now_ns) - start))
  start=$(now_ns)
  drive click cmdExecution await "$(winpath "$3")" mark box "$(winpath "$dir/box.txt")" elapsed
  end=$(now_ns)
  named_to_box_ms=$(sed -n 's/^elapsed_ms=//p' "$dir/out")
  cmp -s "$3" "$4" || fail "$1: the data file differs"
  drive press 1 gone
  remove_and_settle "$3"
  run_ms=$(((end - start - idle) / 1000000))
}

# Removes a large file and waits until the file system has freed it, so that
# the next timed run does not pay for it.
remove_and_settle() {  # FILE
  rm "$1"
  sync
}

# coddecode.exe on CIPHER into FOLDER, in ms (into run_ms), its start under
# Wine included; the data file is checked against WANT and removed.
time_coddecode() {  # CIPHER FOLDER DATA_FILE WANT
  local start end
  start=$(now_ns)
  wine "$CODDECODE_EXE" -q -p secret -o "$(winpath "$2")" "$(winpath "$1")" \
    >"$dir/coddecode.out" 2>&1 || fail "coddecode.exe: $(cat "$dir/coddecode.out")"
  end=$(now_ns)
  cmp -s "$3" "$4" || fail "coddecode.exe: the data file differs"
  remove_and_settle "$3"
  run_ms=$(((end - start) / 1000000))
}

# kvnopen's native route on BENCH_MIB MiB (1024 unless set) in rounds
# (BENCH_ROUNDS, 5 unless set), each running, in turn, kvnopen.exe,
# coddecode.exe on the same file, and kvnopen.exe with its kernel held to
# SSE2 and to the serial loop (KVNOPEN_SSE2_EXE, KVNOPEN_SERIAL_EXE). Prints
# the medians and every run.
case_bench_native_route() {
  local mib=${BENCH_MIB:-1024} rounds=${BENCH_ROUNDS:-5}
  make_large_cipher "$files/large.cod" "$mib" /dev/urandom keep
  mkdir "$files/out"
  # One Wine server for all the runs: a program started when none is left
  # would wait for a new one.
  wineserver -p
  local kind start end
  declare -A times=()
  local version=()
  for _ in $(seq "$rounds"); do
    time_native_run "$KVNOPEN_EXE" "$files/large.cod" "$files/LARGE.KVN" "$dir/large.bin"
    times[kvnopen]+=" $run_ms"
    times[named]+=" $named_to_box_ms"
    time_coddecode "$files/large.cod" "$files/out" "$files/out/LARGE.KVN" "$dir/large.bin"
    times[coddecode]+=" $run_ms"
    # What Wine takes to start and end coddecode.exe, doing nothing else.
    start=$(now_ns)
    wine "$CODDECODE_EXE" --version >"$dir/coddecode.out" 2>&1
    end=$(now_ns)
    version+=($(((end - start) / 1000000)))
    time_native_run "$KVNOPEN_SSE2_EXE" "$files/large.cod" "$files/LARGE.KVN" "$dir/large.bin"
    times[sse2]+=" $run_ms"
    time_native_run "$KVNOPEN_SERIAL_EXE" "$files/large.cod" "$files/LARGE.KVN" "$dir/large.bin"
    times[serial]+=" $run_ms"
    # The writes and the flush alone, nothing read or deciphered.
    start=$(now_ns)
    dd if=/dev/zero of="$files/zeros" bs=1M count="$mib" conv=fsync status=none
    end=$(now_ns)
    times[zeros]+=" $(((end - start) / 1000000))"
    remove_and_settle "$files/zeros"
  done
  rm "$dir/large.bin" "$files/large.cod"
  local -a k c
  read -ra k <<<"${times[kvnopen]}"
  read -ra c <<<"${times[coddecode]}"
  local ratios=() i
  for i in "${!k[@]}"; do ratios+=($((k[i] * 100 / c[i]))); done
  echo "$mib MiB, medians of $rounds rounds (ms; every run in brackets):"
  for kind in kvnopen named coddecode sse2 serial zeros; do
    read -ra k <<<"${times[$kind]}"
    printf '  %-34s %6d  [%s]\n' "$(
      case $kind in
        kvnopen) echo "kvnopen (default path)" ;;
        named) echo "  of it, data file named to box" ;;
        coddecode) echo "coddecode.exe (its start included)" ;;
        sse2) echo "kvnopen held to SSE2" ;;
        serial) echo "kvnopen held to the serial loop" ;;
        zeros) echo "dd of zeros, conv=fsync" ;;
      esac)" "$(median "${k[@]}")" "${k[*]}"
  done
  printf '  %-34s %6d  [%s]\n' "coddecode.exe --version" "$(median "${version[@]}")" "${version[*]}"
  echo "  kvnopen / coddecode.exe, median of the rounds' ratios: $(median "${ratios[@]}")%" \
    "[${ratios[*]}]"
}

# Cancel at full speed, as a user clicks it: for each size of BENCH_SIZES
# (MiB; 100 400 4096 unless set) and each point of the bar (10, 50, 90 %),
# the time from the click on Cancel until the window takes input again, or
# "finished before the click" where the run completed first. An earlier
# data file stands in the folder and must be kept.
case_bench_cancel_latency() {
  local mib percent result
  head -c 100000 /dev/urandom >"$dir/earlier.kvn"
  cp "$dir/earlier.kvn" "$files/LARGE.KVN"
  for mib in ${BENCH_SIZES:-100 400 4096}; do
    make_large_cipher "$files/$mib.cod" "$mib" /dev/zero
    local line="$mib MiB:"
    start_kvnopen
    for percent in 10 50 90; do
      if timeout 60 wine "$DRIVER_EXE" set txtCodFileName "$(winpath "$files/$mib.cod")" \
        set txtPassword secret click cmdExecution progress-at "$percent" click frmCancel mark \
        wait-enabled cmdExecution elapsed >"$dir/out" 2>>"$dir/wine.log"; then
        result="$(sed -n 's/^elapsed_ms=//p' "$dir/out") ms (bar $(sed -n 's/^bar=//p' "$dir/out"))"
      else
        grep -q "progress bar went" "$dir/out" || fail "driver: $(cat "$dir/out")"
        result="finished before the bar reached $percent %"
      fi
      if ! timeout 60 wine "$DRIVER_EXE" idle nobox >"$dir/out" 2>>"$dir/wine.log"; then
        [[ $result == finished* ]] || result="finished before the click"
        drive press 1 gone
        cp "$dir/earlier.kvn" "$files/LARGE.KVN"
        start_kvnopen
      else
        cmp -s "$files/LARGE.KVN" "$dir/earlier.kvn" || fail "$mib MiB: the earlier data file changed"
        expect_files "$files" "$mib.cod" LARGE.KVN
      fi
      line+=" $percent %: $result;"
    done
    drive close gone
    rm "$files/$mib.cod"
    echo "${line%;}"
  done
}

"case_$name"
passed=1
echo "PASS [$name]"
