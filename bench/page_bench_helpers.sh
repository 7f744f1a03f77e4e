# What the page's benchmarks share, sourced by them with `build` (a build
# folder) and `work` (their scratch folder) set.

# A cipher file of MIB MiB of payload: a small one made by codbuild, then
# random cipher bytes up to the size. Deciphered, they are as good a data
# file as any for timing and comparing.
make_cipher_file() {  # OUT MIB
  head -c 7 /dev/urandom >"$work/head"
  "$build/tests/tools/codbuild" --stub "$build/stub/codstub.exe" --name BENCH --password Moonlit9 \
    --data "$work/head" -o "$1"
  head -c "$(($2 << 20))" /dev/urandom >>"$1"
  rm "$work/head"
}

# Serves the built page on a free port of 127.0.0.1: sets server_pid (for
# the caller's clean-up) and port.
serve_page() {
  python3 -u -m http.server 0 --bind 127.0.0.1 --directory "$build/web" >"$work/server.log" 2>&1 &
  server_pid=$!
  port=
  for _ in $(seq 50); do
    port=$(sed -n 's/.*port \([0-9]*\).*/\1/p' "$work/server.log" | head -1)
    [ -n "$port" ] && break
    sleep 0.1
  done
  [ -n "$port" ] || { echo "the page's server did not start:" >&2; cat "$work/server.log" >&2; return 1; }
}
