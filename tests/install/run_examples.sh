#!/usr/bin/env bash
# Installs the build into a temporary prefix, builds the examples there as an outside project
# would (with find_package and with pkg-config), and runs them against the installed simulated
# world. Usage: run_examples.sh BUILD_DIR SOURCE_DIR
set -euo pipefail
build=$1
source=$2
work=$(mktemp -d)
sim_pid=
cleanup() {
    [ -n "$sim_pid" ] && kill "$sim_pid" 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT

prefix=$work/prefix
cmake --install "$build" --prefix "$prefix" >/dev/null

# find_package
cmake -S "$source/examples" -B "$work/cmake-build" -DCMAKE_PREFIX_PATH="$prefix" >/dev/null
cmake --build "$work/cmake-build" >/dev/null
# pkg-config, with the run path an application would give itself
PKG_CONFIG_PATH=$prefix/lib/pkgconfig
export PKG_CONFIG_PATH
cc -o "$work/canopen_sdo_pdo_pc" "$source/examples/canopen_sdo_pdo.c" \
    $(pkg-config --cflags --libs Marlow) -Wl,-rpath,"$prefix/lib"

# The simulated converter from the installed tools, on its own pty folder.
"$prefix/bin/fieldbus-sim" --port 1 --node 5 >"$work/sim.out" 2>&1 &
sim_pid=$!
for _ in $(seq 100); do grep -q '^serving' "$work/sim.out" && break; sleep 0.1; done
pattern=$(sed -n 's/^export FIELDBUS_COM_PATTERN=//p' "$work/sim.out")
[ -n "$pattern" ] || { cat "$work/sim.out"; exit 1; }
export FIELDBUS_COM_PATTERN=$pattern

env -u LD_LIBRARY_PATH "$work/cmake-build/canopen_sdo_pdo" 1
env -u LD_LIBRARY_PATH "$work/canopen_sdo_pdo_pc" 1
echo "examples: built with find_package and pkg-config, both ran"
