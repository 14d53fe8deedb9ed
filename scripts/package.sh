#!/usr/bin/env bash
# Builds the Debian package build-deb/quillon_<version>_<arch>.deb from a
# release build with Debian's hardening flags, and checks it with lintian
# (which fails the script on any error).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh lintian

# The compiler and linker flags Debian builds its own packages with.
eval "$(DEB_BUILD_MAINT_OPTIONS=hardening=+all dpkg-buildflags --export=sh)"
cmake -S . -B build-deb -G Ninja -DCMAKE_BUILD_TYPE=Release -DQUILLON_BUILD_TESTS=OFF -DQUILLON_BUILD_BENCH=OFF \
    -DCMAKE_CXX_FLAGS="$CPPFLAGS $CXXFLAGS" -DCMAKE_EXE_LINKER_FLAGS="$LDFLAGS"
cmake --build build-deb
rm -f build-deb/quillon_*.deb
(cd build-deb && cpack -G DEB)
lintian --fail-on error --info build-deb/quillon_*.deb
ls build-deb/quillon_*.deb
