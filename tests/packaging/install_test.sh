#!/bin/sh
# cmake --install into a scratch prefix: every file where it belongs, with
# the modes a packaged program has, and the installed program runs.
# Usage: install_test.sh BUILD_DIR
set -eu
build="$1"
prefix="$(mktemp -d)"
trap 'rm -rf "$prefix"' EXIT
cmake --install "$build" --prefix "$prefix" >/dev/null
fail() { echo "FAIL: $*" >&2; exit 1; }
expected="bin/tracvox 755
share/bash-completion/completions/tracvox 644
share/doc/tracvox/README.md 644
share/doc/tracvox/changelog.gz 644
share/doc/tracvox/copyright 644
share/doc/tracvox/design.md 644
share/man/man1/tracvox.1.gz 644"
found="$(cd "$prefix" && find . -type f -printf '%P %m\n' | LC_ALL=C sort)"
[ "$found" = "$expected" ] || fail "installed files differ:
$found
---- expected:
$expected"
[ "$("$prefix/bin/tracvox" --version)" = "Tracvox V2.12" ] || fail "the installed program does not answer --version"
# man finds the page in the prefix, and it is the program's.
MANPATH="$prefix/share/man" man -P cat tracvox 2>/dev/null | grep -q "TRACVOX" || fail "man does not find the page"
# The completion offers the options and the modules.
touch "$prefix/song.mod" "$prefix/notes.txt"
completions="$(cd "$prefix" && bash -c '. share/bash-completion/completions/tracvox
  COMP_WORDS=(tracvox /S); COMP_CWORD=1; _tracvox; echo "${COMPREPLY[*]}"
  COMP_WORDS=(tracvox ""); COMP_CWORD=1; _tracvox; echo "${COMPREPLY[*]}"')"
echo "$completions" | grep -qx "/SEQ" || fail "no /SEQ completion: $completions"
echo "$completions" | grep -q "song.mod" || fail "no module completion: $completions"
echo "$completions" | grep -q "notes.txt" && fail "a text file offered as a module: $completions"
echo "install tree as expected"
