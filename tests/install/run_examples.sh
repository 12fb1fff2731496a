#!/usr/bin/env bash
# Installs the build into a temporary prefix, builds the examples there as an outside project
# would (with find_package and with pkg-config), and runs them against the installed simulated
# world, checking what each prints. Usage: run_examples.sh BUILD_DIR SOURCE_DIR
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

# example -> the library it links (its pkg-config name)
declare -A library=(
    [canopen_sdo_pdo]=Marlow
    [devicenet_scanlist_io]=Tessel
    [powermeter_values]=SableW_PM
    [hmi_driver]=Calder
)

prefix=$work/prefix
cmake --install "$build" --prefix "$prefix" >/dev/null

# find_package
cmake -S "$source/examples" -B "$work/cmake-build" -DCMAKE_PREFIX_PATH="$prefix" >/dev/null
cmake --build "$work/cmake-build" >/dev/null
# pkg-config, with the run path an application would give itself
PKG_CONFIG_PATH=$prefix/lib/pkgconfig
export PKG_CONFIG_PATH
for example in "${!library[@]}"; do
    # shellcheck disable=SC2046 # pkg-config's flags are separate words
    cc -o "$work/${example}_pc" "$source/examples/$example.c" \
        $(pkg-config --cflags --libs "${library[$example]}") -Wl,-rpath,"$prefix/lib"
done

# The simulated converters from the installed tools, on their own pty folder: the CANopen
# converter with node 5 on COM1, the USB DeviceNet converter on COM2.
"$prefix/bin/fieldbus-sim" --port 1 --node 5 --devicenet-usb 2 >"$work/sim.out" 2>&1 &
sim_pid=$!
for _ in $(seq 100); do grep -q '^serving COM2' "$work/sim.out" && break; sleep 0.1; done
pattern=$(sed -n 's/^export FIELDBUS_COM_PATTERN=//p' "$work/sim.out")
[ -n "$pattern" ] || { cat "$work/sim.out"; exit 1; }
export FIELDBUS_COM_PATTERN=$pattern

# run EXAMPLE ARGUMENT EXPECTED-LINE...: both builds of the example run with exit code 0 and
# print every expected line (an extended regular expression matching a whole line).
failed=0
run() {
    local example=$1 argument=$2
    shift 2
    for program in "$work/cmake-build/$example" "$work/${example}_pc"; do
        local output status=0
        output=$(env -u LD_LIBRARY_PATH "$program" "$argument" 2>&1) || status=$?
        local missing=()
        for expected in "$@"; do
            grep -Eqx -- "$expected" <<<"$output" || missing+=("$expected")
        done
        if [ "$status" -ne 0 ] || [ ${#missing[@]} -gt 0 ]; then
            echo "FAILED: $program $argument (exit $status)"
            printf '  expected line missing: %s\n' "${missing[@]}"
            sed 's/^/  | /' <<<"$output"
            failed=1
        fi
    done
}

run canopen_sdo_pdo 1 'vendor id 0x[0-9A-F]{8}' 'PDO 0x185: 2 bytes'
run devicenet_scanlist_io 2 \
    'scan list: MAC ID 10 connection 0x01 input 4 output 4 EPR 10' \
    'scan list: MAC ID 11 connection 0x01 input 2 output 2 EPR 10' \
    'input of MAC ID 10: 11 21 31 41' 'input of MAC ID 11: 11 22'
# The gateway is made in slot 2 of the installed backplane stand-in from this variable.
FIELDBUS_SIM_SLOTS=2=powermeter run powermeter_values 2 'gateway in slot 2' \
    'meter 2: answers' 'meter 2 voltage L1-N +231.50 V' 'meter 2 current L1 +12.25 A' \
    'meter 2 value 6 bits 0x41440000'
run hmi_driver 1 'header Marlow:1:6: value kind 1 \(integer\)' 'tag 1:1018:5:4:1 = [0-9]+' \
    'heartbeat written and read back: [0-9]+'

# The installed Python package, found by PYTHONPATH alone, over the installed libraries.
python_output=$(env -u LD_LIBRARY_PATH -u FIELDBUS_LIB_DIR \
    PYTHONPATH="$prefix/lib/python3/site-packages" python3 - 2>&1 <<'PY'
import fieldbus.canopen as canopen
import fieldbus.devicenet as devicenet

with canopen.Network(interface=1) as net:
    print("canopen", net.add_node(5).sdo.read_typed(0x1017, 0, "u16") >= 0)
with devicenet.Master(2) as master:
    master.scan_list.clear()
    master.scan_list.add(10, "polled", input_length=4, output_length=4)
    master.start_all()
    master.write_output(10, b"\x01\x02\x03\x04")
    print("devicenet", master.read_input(10).hex())
PY
) || { echo "FAILED: the installed Python package"; echo "$python_output"; failed=1; }
for expected in 'canopen True' 'devicenet 02030405'; do
    grep -qx -- "$expected" <<<"$python_output" ||
        { echo "FAILED: the installed Python package did not print: $expected";
          echo "$python_output"; failed=1; }
done

[ "$failed" -eq 0 ] || exit 1
echo "examples: ${#library[@]} built with find_package and pkg-config, all ran as expected;" \
    "the installed Python package ran"
