#!/bin/sh
# Installs the Debian packages that the build needs and this machine lacks.
set -eu

packages="g++ cmake ninja-build pkg-config clang-format libblas-dev liblapack-dev
          libgtest-dev libgmock-dev libbenchmark-dev python3"

# Elsewhere CMake names whatever is missing.
command -v dpkg-query >/dev/null || exit 0

missing=
for package in $packages; do
    dpkg-query -W -f '${Status}' "$package" 2>/dev/null | grep -q 'ok installed' || missing="$missing $package"
done
[ -n "$missing" ] || exit 0

echo "Installing missing packages:$missing"
[ "$(id -u)" -eq 0 ] && sudo= || sudo=sudo
$sudo apt-get update -qq
$sudo env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends $missing
