# What the release checks share: a failing command or fail() names the line
# or the reason, and $work is a scratch folder that goes away at the end.
trap 'echo "FAIL: line $LINENO: $BASH_COMMAND" >&2' ERR
fail() {
  echo "FAIL: $*" >&2
  exit 1
}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
