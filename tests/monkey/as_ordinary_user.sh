#!/bin/sh
# Runs a test binary as an ordinary user when started as root: permission
# bits then stop it as they stop a user.
if [ "$(id -u)" = 0 ]; then
    exec setpriv --reuid=65534 --regid=65534 --clear-groups "$@"
fi
exec "$@"
