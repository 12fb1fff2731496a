"""The CANopen binding against the simulated converter running as its own process."""
import threading

import pytest

import fieldbus.canopen as canopen
from fieldbus import FieldbusError, SdoAbortError


def test_sdo_nmt_and_pdo_through_marlow(converter):
    with canopen.Network(interface=1) as net:
        node = net.add_node(5)
        node.nmt.state = "OPERATIONAL"
        assert node.nmt.state == "OPERATIONAL"
        assert len(node.sdo.upload(0x1018, 1)) == 4
        node.sdo.write_typed(0x1017, 0, "u16", 100)
        assert node.sdo.read_typed(0x1017, 0, "u16") == 100
        net.pdo.install(5, 0x185, transmit=True, number=1, mapping=[0x60000110])
        assert len(net.pdo.remote(0x185)) == 2
        node.nmt.state = "PRE-OPERATIONAL"
        assert node.nmt.state == "PRE-OPERATIONAL"


def test_failures_raise_with_the_codes_name(converter):
    with canopen.Network(interface=1) as net:
        node = net.add_node(5)
        with pytest.raises(SdoAbortError) as aborted:
            node.sdo.upload(0x2FFF, 0)
        assert aborted.value.abort_code != 0
        with pytest.raises(FieldbusError) as refused:
            net.add_node(200)
        assert refused.value.name == "RES_OUT_OF_RANGE"
    with pytest.raises(FieldbusError) as closed:
        canopen.Network(interface=1).add_node(5)
    assert closed.value.name == "RES_NOT_INITIALISED"


def test_emcy_callback_delivers_python_calls(converter):
    got = []
    arrived = threading.Event()

    def on_emcy(interface, node_id, data):
        got.append((interface, node_id, data))
        arrived.set()

    with canopen.Network(interface=1) as net:
        net.on_emcy(on_emcy)
        net.add_node(5)
        assert arrived.wait(10), "no EMCY arrived"
    interface, node_id, data = got[0]
    assert node_id == 5 and data[:3] == bytes([0x00, 0x10, 0x01])
