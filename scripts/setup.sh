#!/usr/bin/env bash
# Installs the Debian packages the build, the program and the tests need
# (README.md, "Dependencies and why", says what needs each).
set -euo pipefail
PKGS=(
  build-essential cmake ninja-build pkg-config git
  libsqlite3-dev sqlite3 openssl libbrotli-dev libcurl4-openssl-dev libharfbuzz-dev libcpp-httplib-dev libssl-dev
  libgtk-3-dev libwebkit2gtk-4.1-dev
  libgtest-dev libgmock-dev libbenchmark-dev nlohmann-json3-dev
  clang-14 libclang-rt-14-dev
  xvfb xauth chromium chromium-l10n libxtst-dev
  poppler-utils

  fonts-dejavu-core fonts-wqy-microhei fonts-inter-variable
)
missing=()
for p in "${PKGS[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  SUDO=""; [ "$(id -u)" -ne 0 ] && SUDO="sudo"
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update -q
  $SUDO apt-get install -y -q --no-install-recommends "${missing[@]}"
fi
# Node.js and npm come with the machine; install Debian's only where they are
# missing. Node.js is also a run-time dependency: the PDF typesetting helper.
node_pkgs=()
command -v node >/dev/null 2>&1 || node_pkgs+=(nodejs)
command -v npm >/dev/null 2>&1 || node_pkgs+=(npm)
if [ ${#node_pkgs[@]} -gt 0 ]; then
  SUDO=""; [ "$(id -u)" -ne 0 ] && SUDO="sudo"
  $SUDO apt-get update -q
  $SUDO apt-get install -y -q --no-install-recommends "${node_pkgs[@]}"
fi
