#!/bin/sh
# Runs a test binary as an ordinary user when started as root: permission
# bits then stop it as they stop a user. The build tree may lie where only
# its owner can enter (a clone in a private directory), so the user runs a
# copy, in a scratch directory it can enter, removed afterwards.
if [ "$(id -u)" != 0 ]; then
    exec "$@"
fi
scratch="$(mktemp -d)" || exit 1
trap 'rm -rf "$scratch"' EXIT
binary="$1"
shift
cp "$binary" "$scratch/" && chmod 755 "$scratch" && cd "$scratch" || exit 1
setpriv --reuid=65534 --regid=65534 --clear-groups "./$(basename "$binary")" "$@"
status=$?
exit $status
