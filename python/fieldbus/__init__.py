"""fieldbus: Python access to the fieldbus master libraries through ctypes (standard library
only). The libraries are found in FIELDBUS_LIB_DIR, the source tree's build/lib, the installed
prefix or the system library path.

    import fieldbus.canopen as canopen
    with canopen.Network(interface=1) as net:
        node = net.add_node(5)
        node.nmt.state = "OPERATIONAL"
        print(node.sdo.read_typed(0x1018, 1, "u32"))

    import fieldbus.devicenet as devicenet
    with devicenet.Master(2) as master:          # Tessel on COM2; Master(0, "Dorvan_CE"): slot 0
        master.scan_list.add(10, "polled", input_length=4, output_length=4)
        master.start_all()
        master.write_output(10, b"\\x10\\x20\\x30\\x40")
        print(master.read_input(10))
"""
from .results import FieldbusError, SdoAbortError

__all__ = ["FieldbusError", "SdoAbortError"]
__version__ = "1.0.0"
