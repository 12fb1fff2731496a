"""fieldbus: Python access to the fieldbus master libraries through ctypes (standard library
only). The libraries are found in FIELDBUS_LIB_DIR, the source tree's build/lib, the installed
prefix or the system library path.

    import fieldbus.canopen as canopen
    with canopen.Network(interface=1) as net:
        node = net.add_node(5)
        node.nmt.state = "OPERATIONAL"
        print(node.sdo.read_typed(0x1018, 1, "u32"))
"""
from .results import FieldbusError, SdoAbortError

__all__ = ["FieldbusError", "SdoAbortError"]
__version__ = "1.0.0"
