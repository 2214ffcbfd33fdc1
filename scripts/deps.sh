#!/usr/bin/env bash
# Installs the Debian packages the project needs, only those not installed yet.
set -euo pipefail
pkgs=(build-essential cmake ninja-build pkg-config ccache
      liblua5.1-0-dev lua5.1 libbox2d-dev libcurl4-openssl-dev libssl-dev openssl libpng-dev libjpeg62-turbo-dev zlib1g-dev
      libsdl2-dev libgles-dev libegl-dev libegl-mesa0 libgl1-mesa-dri libgbm-dev xvfb xauth
      libgtest-dev libgmock-dev libbenchmark-dev libfreetype-dev fonts-dejavu-core python3 zip unzip
      libleveldb-dev libsqlite3-dev libcpp-httplib-dev rapidjson-dev nlohmann-json3-dev libpugixml-dev libtinyxml2-dev libexpat1-dev libzip-dev libsnappy-dev)
# The smoke runs give themselves a network link of their own (tests/support/offline-run.sh).
pkgs+=(iproute2)
# CI's format check and its clang front-end pass (scripts/format.sh, scripts/clang-check.sh).
pkgs+=(clang-format clang)
# The CI builds link with lld (the sanitizer builds link some fifty programs).
pkgs+=(lld)
missing=()
for p in "${pkgs[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  SUDO=""
  [ "$(id -u)" -ne 0 ] && SUDO="sudo"
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
