#!/bin/sh
# Starts the emulator from the build folder. Without C128 ROMs installed (in
# $XDG_DATA_HOME/nubo/C128, see the README) it boots the project's own test
# ROM set, which only runs a self test and then waits. That set is searched
# through NUBO_FALLBACK_DIRECTORY, after the usual folders: it is no setting,
# so saving the settings never writes it into nubo.ini.
set -eu
build="$1"
shift
# as the program: a relative XDG_DATA_HOME counts as unset
case "${XDG_DATA_HOME:-}" in
/*) data="$XDG_DATA_HOME/nubo/C128" ;;
*) data="$HOME/.local/share/nubo/C128" ;;
esac
case "${XDG_CONFIG_HOME:-}" in
/*) settings="$XDG_CONFIG_HOME/nubo/nubo.ini" ;;
*) settings="$HOME/.config/nubo/nubo.ini" ;;
esac
# an older run script passed the test ROM set as "Directory", and a save kept it
if grep -q '^Directory=.*tests/roms/idle' "$settings" 2>/dev/null; then
    echo "run: \"Directory\" in $settings names the project's test ROM set (saved by an older make run); remove that line to boot your own ROMs." >&2
fi
fallback="$build/tests/roms/idle"
if [ ! -f "$data/kernal" ] && [ -f "$fallback/kernal" ]; then
    fallback="$(cd "$fallback" && pwd)"
    echo "run: no C128 ROMs in $data; starting with the project's test ROM set." >&2
    NUBO_FALLBACK_DIRECTORY="$fallback" exec "$build/nubo" "$@"
fi
exec "$build/nubo" "$@"
