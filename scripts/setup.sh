#!/usr/bin/env bash
# The one install step: puts on this machine every Debian package that building,
# testing and running talven needs. Safe to run again; when everything is
# present it only checks and returns.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config ccache
  qt6-base-dev libqt6sql6-odbc
  libsqlite3-dev sqlite3 unixodbc-dev unixodbc libsqliteodbc
  libjpeg62-turbo-dev libisal-dev nlohmann-json3-dev libzint-dev zbar-tools python3-zxing-cpp python3-pil
  libgtest-dev libgmock-dev libbenchmark-dev
  libharfbuzz-dev libdeflate-dev libfreetype-dev libfontconfig-dev libuemf-dev
  cups printer-driver-cups-pdf libcups2-dev
  poppler-utils qpdf python3-openpyxl file
  fonts-arphic-uming fonts-wqy-zenhei fonts-liberation2
  qt6-translations-l10n dpkg-dev
  fonts-noto-cjk fonts-hanazono
  xvfb openbox xdotool x11-utils x11-apps
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q '^install ok installed$'; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

# Installing takes root: root itself, or a user who may use sudo.
as_root=()
if [ "$(id -u)" -ne 0 ]; then
  if ! command -v sudo >/dev/null; then
    echo "setup: these Debian packages are missing: ${missing[*]}" >&2
    echo "setup: installing them needs root: run scripts/setup.sh as root, or install sudo and" >&2
    echo "setup: run it as a user who may use sudo" >&2
    exit 1
  fi
  as_root=(sudo)
fi
echo "setup: installing ${missing[*]}"
# sudo clears the environment, so the variable goes on the command line.
"${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update -q
"${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "${missing[@]}"
# Fonts set up after fontconfig in the same run leave the system's font
# caches stale; a user who cannot write a cache of their own (a command run
# without HOME) then gets "Fontconfig error: No writable cache directories".
if command -v fc-cache >/dev/null; then "${as_root[@]}" fc-cache -s; fi
