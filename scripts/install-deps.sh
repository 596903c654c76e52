#!/bin/sh
# Installs the Debian packages the build and the tests need.
# Idempotent: asks apt only for what is missing, and runs "apt-get update" only then.
set -eu

PACKAGES="
build-essential
cmake
ninja-build
pkg-config
libgtest-dev
libgmock-dev
zlib1g-dev
cc65
z80asm
nlohmann-json3-dev
libpng-dev
libgif-dev
libavformat-dev
libavcodec-dev
libavutil-dev
libswscale-dev
libswresample-dev
bzip2
unzip
zip
tar
lhasa
libsdl2-dev
libresid-builder-dev
sox
libgtk-3-dev
xvfb
xauth
xdotool
imagemagick
clang
libclang-rt-14-dev
cc1541
cbmconvert
libpcap0.8
socat
libz80ex-dev
"

missing=""
for p in $PACKAGES; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
        missing="$missing $p"
    fi
done

[ -z "$missing" ] && exit 0

echo "install-deps: installing$missing"
if [ "$(id -u)" -eq 0 ]; then
    SUDO=""
else
    SUDO="sudo"
fi
$SUDO apt-get update -qq
# shellcheck disable=SC2086
DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends $missing
