"""The DeviceNet binding against the simulated masters: the USB converter (Tessel) running as
its own process, and the slot module (Dorvan_CE) of this process's simulated backplane."""
import pytest

import fieldbus.devicenet as devicenet
from fieldbus import FieldbusError

# (library, interface number): both masters have the slaves MAC ID 10 and 11 on their bus.
MASTERS = [pytest.param(("Tessel", 2), id="Tessel"),
           pytest.param(("Dorvan_CE", 0), id="Dorvan_CE")]


@pytest.fixture(params=MASTERS)
def master(request):
    library, number = request.param
    if library == "Tessel":
        request.getfixturevalue("devicenet_converter")
    with devicenet.Master(number, library=library) as m:
        m.scan_list.clear()
        yield m


def test_scan_list_and_polled_io(master):
    master.scan_list.add(10, "polled", input_length=4, output_length=4, epr=10)
    master.scan_list.add(11, "polled", input_length=2, output_length=2, epr=20)
    assert master.scan_list.records() == [
        devicenet.Connection(10, devicenet.CONNECTIONS["polled"], 4, 4, 10),
        devicenet.Connection(11, devicenet.CONNECTIONS["polled"], 2, 2, 20),
    ]
    assert master.scan_list.of_device(11) == [devicenet.Connection(11, 1, 2, 2, 20)]
    master.start_all()
    assert master.status == 0
    master.write_output(10, b"\x10\x20\x30\x40")
    assert master.read_output(10) == b"\x10\x20\x30\x40"
    assert master.read_input(10) == b"\x11\x21\x31\x41"
    assert master.read_input(11) == b"\x11\x22"
    master.stop_all()


def test_whole_scan_list_loaded_at_once_and_removed(master):
    rows = [devicenet.Connection(10, 1, 4, 4, 10), devicenet.Connection(11, 1, 2, 2, 10)]
    master.scan_list.load(rows)
    assert master.scan_list.records() == rows
    master.scan_list.remove_connection(11, "polled")
    master.scan_list.remove_device(11)
    assert [c.mac_id for c in master.scan_list] == [10]


def test_refusals_raise_with_the_codes_name_and_meaning(master):
    # More output data than a command frame carries: refused before anything is sent.
    with pytest.raises(FieldbusError) as too_long:
        master.write_output(10, bytes(501))
    assert too_long.value.name == "DNET_RES_REQUEST_TOO_LONG"
    assert too_long.value.code == 1201
    assert "does not fit" in str(too_long.value)
    assert too_long.value.function == devicenet.LIBRARIES[master.library] + "_WriteOutputData"


def test_the_firmwares_error_reply_is_passed_through(master):
    # I/O data of a slave the scan list does not hold: the firmware refuses with its own code.
    with pytest.raises(FieldbusError) as refused:
        master.read_input(42)
    error = refused.value
    assert 0 < error.code < 1000
    assert (error.name, error.meaning) == ("STATUS_%d" % error.code,
                                           "status %d of the interface firmware" % error.code)


def test_modules_are_found():
    assert 0 in devicenet.modules("Dorvan_CE")
