#!/usr/bin/env bash
# Installs the Debian packages the build, the application and the tests need.
# Installs nothing when every package is already present.
set -euo pipefail

PACKAGES=(
  build-essential cmake pkg-config ca-certificates
  qt6-base-dev qt6-base-dev-tools libgl-dev qt6-translations-l10n
  libsqlitecpp-dev libsqlite3-dev sqlite3
  libcurl4-openssl-dev nlohmann-json3-dev libssl-dev libzip-dev
  libvips-dev libvips-tools portaudio19-dev libasound2-dev libsoxr-dev libsndfile1-dev libkissfft-dev
  libcpp-httplib-dev libbenchmark-dev libgtest-dev libgmock-dev
  xvfb xauth fonts-dejavu-core fonts-liberation2 ccache lld ninja-build dpkg-dev x11-utils
  libsecret-1-dev gnome-keyring dbus dbus-x11
  lintian desktop-file-utils appstream
  libqrencode-dev zbar-tools poppler-utils libxtst-dev
)

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
echo "Installing: ${missing[*]}"
$SUDO apt-get update
DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y --no-install-recommends "${missing[@]}"
