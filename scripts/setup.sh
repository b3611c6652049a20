#!/usr/bin/env bash
# Installs the Debian packages the build, the program and the tests need
# (docs/setup.md, "Dependencies and why", says what needs each).
set -euo pipefail
PKGS=(
  build-essential cmake ninja-build pkg-config git
  libsqlite3-dev sqlite3 openssl libbrotli-dev libcurl4-openssl-dev libharfbuzz-dev libcpp-httplib-dev libssl-dev
  libgtk-3-dev libwebkit2gtk-4.1-dev
  libgtest-dev libgmock-dev libbenchmark-dev nlohmann-json3-dev
  clang-14 libclang-rt-14-dev clang-format-14
  xvfb xauth chromium chromium-l10n libxtst-dev iproute2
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
# Node.js: the web application's tools need 20.19 or newer, and Debian 12's
# own is 18. A machine's node that is new enough (with its npm) is used as it
# is; else Debian's nodejs and npm are installed only to fetch the pinned
# Node.js 20 LTS and npm of scripts/node from the npm registry, checked against
# the integrity hashes of its lock file. The Makefile puts that folder first on
# PATH, and the program runs the typesetting helper with it.
node_wanted=20.19.0
new_enough() {  # new_enough NODE
  local v
  v=$("$1" -p process.versions.node 2>/dev/null) || return 1
  [ "$(printf '%s\n%s\n' "$node_wanted" "$v" | sort -V | head -1)" = "$node_wanted" ]
}
if command -v node >/dev/null 2>&1 && command -v npm >/dev/null 2>&1 && new_enough node; then
  echo "setup: Node.js $(node --version) of this machine"
else
  node_pkgs=()
  command -v node >/dev/null 2>&1 || node_pkgs+=(nodejs)
  command -v npm >/dev/null 2>&1 || node_pkgs+=(npm)
  if [ ${#node_pkgs[@]} -gt 0 ]; then
    SUDO=""; [ "$(id -u)" -ne 0 ] && SUDO="sudo"
    export DEBIAN_FRONTEND=noninteractive
    $SUDO apt-get update -q
    $SUDO apt-get install -y -q --no-install-recommends "${node_pkgs[@]}"
  fi
  pinned=$(cd "$(dirname "$0")/node" && pwd)
  if ! new_enough "$pinned/node_modules/.bin/node"; then
    (cd "$pinned" && npm ci --no-audit --no-fund)
    # Debian 12's npm links no command named node: the platform package's
    # binary is linked beside npm's by hand.
    case "$(uname -m)" in
      x86_64) platform=linux-x64 ;;
      aarch64) platform=linux-arm64 ;;
      *) platform=unknown ;;
    esac
    [ -e "$pinned/node_modules/.bin/node" ] ||
      ln -s "../node-$platform/bin/node" "$pinned/node_modules/.bin/node"
  fi
  new_enough "$pinned/node_modules/.bin/node" || { echo "setup: the pinned Node.js in $pinned does not run" >&2; exit 1; }
  echo "setup: Node.js $("$pinned/node_modules/.bin/node" --version) from $pinned (this machine's is $(node --version 2>/dev/null || echo missing))"
fi
