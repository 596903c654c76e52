#!/bin/sh
# Starts the emulator from the build folder. Without C128 ROMs installed (in
# $XDG_DATA_HOME/nubo/C128, see the README) it boots the project's own test
# ROM set, which only runs a self test and then waits.
set -eu
build="$1"
shift
data="${XDG_DATA_HOME:-$HOME/.local/share}/nubo/C128"
if [ ! -f "$data/kernal" ] && [ -f "$build/tests/roms/idle/kernal" ]; then
    echo "run: no C128 ROMs in $data; starting with the project's test ROM set." >&2
    exec "$build/nubo" -directory "$build/tests/roms/idle:\$\$" "$@"
fi
exec "$build/nubo" "$@"
