#!/bin/sh
# Installs the Debian packages that building, testing and the demo need.
# Only missing packages are installed, after one apt-get update.
set -e
PACKAGES="
cmake
ninja-build
g++
make
pkg-config
libgtest-dev
libgmock-dev
libbenchmark-dev
libcups2-dev
cups-daemon
cups-filters
cups-client
cups-ipp-utils
ccache
zlib1g-dev
libtiff-dev
libpng-dev
liblcms2-dev
libtinyxml-dev
libmupdf-dev
libfreetype-dev
libharfbuzz-dev
libjbig2dec0-dev
libopenjp2-7-dev
libjpeg-dev
libgumbo-dev
libcurl4-openssl-dev
python3
openssl
libmujs-dev
mupdf-tools
poppler-utils
ghostscript
netpbm
qpdf
libtiff-tools
liblcms2-utils
libjpeg-turbo-progs
argyll
libgs-common
libxml2-utils
w3c-sgml-lib
psutils
locales-all
printer-driver-gutenprint
printer-driver-escpr
qtbase5-dev
qtbase5-dev-tools
qttools5-dev
qttools5-dev-tools
libqt5svg5-dev
qttranslations5-l10n
libqt5svg5
xvfb
xauth
xdg-utils
imagemagick
"
missing=""
for p in $PACKAGES; do
    if ! dpkg -s "$p" 2>/dev/null | grep -q '^Status: install ok installed'; then
        missing="$missing $p"
    fi
done
if [ -n "$missing" ]; then
    echo "installing:$missing"
    SUDO=""
    [ "$(id -u)" -ne 0 ] && SUDO=sudo
    $SUDO apt-get update
    DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y $missing
fi
