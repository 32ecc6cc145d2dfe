#!/usr/bin/env bash
# Installs every Debian 12 package that building, testing, benchmarking and fixture-making need.
# Runs as root, or through sudo. Packages already present are left alone, so a second run is quick.
set -euo pipefail

packages=(
  # build
  cmake ninja-build g++ clang libclang-rt-14-dev pkg-config
  qt6-base-dev qt6-base-dev-tools libgl-dev libicu-dev libgtest-dev libbenchmark-dev
  # independent writers and readers for fixtures, interop tests and benchmarks
  python3 python3-xlwt python3-xlrd python3-pandas libspreadsheet-writeexcel-perl libspreadsheet-parseexcel-perl
  gnumeric libfreexl-dev libreoffice-calc-nogui
  python3-uno locales  # LibreOffice driven from Python; localedef and ru_RU for the BIFF7 cp1251 fixture
  # running the GUI under a real X server, screenshots
  xvfb xauth imagemagick
  # the padlock that marks protected sheets in the host window
  fonts-symbola
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
echo "Installing: ${missing[*]}"
$sudo apt-get update -q
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -q --no-install-recommends "${missing[@]}"
