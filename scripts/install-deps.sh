#!/usr/bin/env bash
# Installs every Debian package Quillon needs to build, run and test, and the
# packages named as arguments (scripts/package.sh adds lintian).
set -euo pipefail

packages=(
    build-essential cmake ninja-build pkg-config clang-format
    qt6-base-dev qt6-base-dev-tools libqt6opengl6-dev
    libgl-dev libxkbcommon-dev
    qt6-l10n-tools qt6-tools-dev qt6-tools-dev-tools
    libsqlcipher-dev sqlcipher
    libsodium-dev
    libqpdf-dev
    qt6-charts-dev libxlsxwriter-dev unzip
    libbenchmark-dev
    libpq-dev postgresql-15
    libjpeg-dev
    fonts-noto-cjk fonts-liberation2 fonts-dejavu-core
    fcitx5-frontend-qt6
    xvfb xauth x11-utils
    qt6-qpa-plugins qt6-translations-l10n
    poppler-utils ghostscript strace
    librsvg2-bin
    desktop-file-utils appstream
    "$@"
)

missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done

if [ ${#missing[@]} -gt 0 ]; then
    SUDO=""
    [ "$(id -u)" -eq 0 ] || SUDO="sudo"
    export DEBIAN_FRONTEND=noninteractive
    $SUDO apt-get update -q
    $SUDO apt-get install -y -q --no-install-recommends "${missing[@]}"
fi
