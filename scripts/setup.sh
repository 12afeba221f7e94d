#!/usr/bin/env bash
# Installs the Debian packages Velmora needs, when missing. With --console only what building and
# running the console and its tools need; without it also what the tests and the package check
# need. --list prints the names and installs nothing.
set -euo pipefail
console=(
  build-essential cmake ninja-build ccache pkg-config
  qt6-base-dev qt6-base-dev-tools qt6-svg-dev qt6-qpa-plugins libqt6sql6-sqlite libqt6sql6-psql libgl-dev
  libsqlite3-dev libxlsxwriter-dev libpq-dev
)
tests=(postgresql sqlite3 python3-openpyxl desktop-file-utils appstream dpkg-dev file lintian)
packages=("${console[@]}" "${tests[@]}")
list=0
for arg in "$@"; do
  case $arg in
    --console) packages=("${console[@]}") ;;
    --list) list=1 ;;
    *) echo "usage: setup.sh [--console] [--list]" >&2; exit 2 ;;
  esac
done
if [ $list -eq 1 ]; then
  printf '%s\n' "${packages[@]}"
  exit 0
fi
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

install() {
  echo "Installing: ${missing[*]}"
  "$@" apt-get update -qq && "$@" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
}
if [ "$(id -u)" -eq 0 ]; then
  install env
  exit
fi
# sudo only where it can work: without a password, or asking for one on a terminal.
if command -v sudo >/dev/null && { sudo -n true 2>/dev/null || [ -t 0 ]; } && install sudo; then
  exit 0
fi
echo "Velmora needs Debian packages that are not installed; ask an administrator to run: apt-get install ${missing[*]}" >&2
exit 1
