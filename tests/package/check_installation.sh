#!/usr/bin/env bash
# Installs the build in $1 under a temporary prefix and uses it as a stranger would.
set -euo pipefail
build=$1
source=$(cd "$(dirname "$0")/../.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
prefix=$work/prefix
unset KORV_ROOT KORV_EXEC KORV_SUBMIT

cmake --install "$build" --prefix "$prefix" >/dev/null

echo "The C example, through the CMake package"
cmake -S "$source/tests/package" -B "$work/consumer" -DCMAKE_PREFIX_PATH="$prefix" >/dev/null
cmake --build "$work/consumer" >/dev/null
# Nothing names the installation: the library finds params/ beside its own lib/.
(cd / && "$work/consumer/c_host") | grep -E '^energy -?0.0000'

echo "The C example, through pkg-config"
PKG_CONFIG_PATH=$(dirname "$(find "$prefix" -name zqmin.pc)")
export PKG_CONFIG_PATH
read -ra flags < <(pkg-config --cflags --libs zqmin)
cc -std=c99 -pedantic-errors "$source/examples/c_host.c" -o "$work/c_host" "${flags[@]}"
(cd / && LD_LIBRARY_PATH=$(pkg-config --variable=libdir zqmin) "$work/c_host") | grep -E '^energy -?0.0000'

echo "The installed program, found through PATH"
cp -r "$source/examples/ethanol-energy" "$work/job"
PATH=$prefix/bin:$PATH zqmin "$work/job" | grep -i 'energy'
