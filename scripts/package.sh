#!/usr/bin/env bash
# Builds the Debian package of Velmora with CPack and checks it with lintian, failing on any
# error lintian reports; the package's path is the last line printed.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/build.sh >&2
rm -f build/package/velmora_*.deb
(cd build && cpack -G DEB) >&2
deb=$(ls "$PWD"/build/package/velmora_*.deb)
# Root may run lintian (it warns about it); its exit status says whether it found an error.
lintian --fail-on error "$deb" 2> >(grep -v "running with root privileges" >&2) >&2
echo "$deb"
