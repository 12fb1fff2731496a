"""CANopen masters: a Network per interface, nodes with SDO and NMT, PDO access, event
callbacks. Over Marlow (COM port), PellamU (PCI board) or QuorraW_API (controller slot)."""
import ctypes
import struct
from ctypes import POINTER, byref, c_uint8, c_uint16, c_uint32

from . import _library
from .results import FieldbusError, SdoAbortError

RES_OK, RES_NO_DATA, RES_SDO_ABORT = 0, 15, 25

BAUD = {"10k": 0, "20k": 1, "50k": 2, "125k": 3, "250k": 4, "500k": 5, "800k": 6, "1000k": 7}
NMT_COMMANDS = {
    "OPERATIONAL": 0x01,
    "START": 0x01,
    "STOPPED": 0x02,
    "STOP": 0x02,
    "PRE-OPERATIONAL": 0x80,
    "RESET": 0x81,
    "RESET COMMUNICATION": 0x82,
}
NMT_STATES = {0x00: "INITIALISING", 0x04: "STOPPED", 0x05: "OPERATIONAL", 0x7F: "PRE-OPERATIONAL"}

# The prefix each library exports its functions under.
LIBRARIES = {"Marlow": "Marlow", "PellamU": "Pellam", "QuorraW_API": "Quorra"}

_CALLBACK = ctypes.CFUNCTYPE(None)


def _api(library):
    return _library.api(library, LIBRARIES[library], "canopen")


class Sdo:
    """SDO access to one node's object dictionary."""

    def __init__(self, network, node_id):
        self._network, self._node = network, node_id

    def upload(self, index, subindex):
        """The object's value as bytes (large values are read from the upload's segment file)."""
        api, ifx = self._network._api, self._network.interface
        length = c_uint32(0)
        data = (c_uint8 * 1023)()
        code = api.SDOReadData(c_uint8(ifx), c_uint8(self._node), c_uint16(index),
                               c_uint8(subindex), byref(length), data, c_uint8(1))
        if code == RES_SDO_ABORT:
            raise SdoAbortError(api.prefix + "_SDOReadData", struct.unpack_from("<I", bytes(data))[0])
        if code != RES_OK:
            raise FieldbusError(api.prefix + "_SDOReadData", code)
        if length.value < 1024:
            return bytes(data[: length.value])
        out = bytearray()
        while len(out) < length.value:
            chunk = (c_uint8 * 4096)()
            got = c_uint32(0)
            api.check("SDOReadFile", c_uint8(ifx), c_uint8(self._node), c_uint16(index),
                      c_uint8(subindex), c_uint32(len(out)), c_uint32(4096), byref(got), chunk)
            if got.value == 0:
                break
            out += bytes(chunk[: got.value])
        return bytes(out)

    read = upload

    def download(self, index, subindex, data):
        """Writes bytes (at most 248) to the object."""
        api, ifx = self._network._api, self._network.interface
        raw = (c_uint8 * max(len(data), 1)).from_buffer_copy(bytes(data) or b"\0")
        resp_len = c_uint16(0)
        resp = (c_uint8 * 248)()
        code = api.SDOWriteData(c_uint8(ifx), c_uint8(self._node), c_uint16(index),
                                c_uint8(subindex), c_uint32(len(data)), raw, byref(resp_len),
                                resp, c_uint8(1))
        if code == RES_SDO_ABORT:
            raise SdoAbortError(api.prefix + "_SDOWriteData", struct.unpack_from("<I", bytes(resp))[0])
        if code != RES_OK:
            raise FieldbusError(api.prefix + "_SDOWriteData", code)

    write = download

    _FORMATS = {"u8": "<B", "u16": "<H", "u32": "<I", "i8": "<b", "i16": "<h", "i32": "<i",
                "real32": "<f"}

    def read_typed(self, index, subindex, kind):
        """A value decoded as u8 ... u32, i8 ... i32, real32 or text."""
        raw = self.upload(index, subindex)
        if kind == "text":
            return raw.split(b"\0", 1)[0].decode("latin-1")
        fmt = self._FORMATS[kind]
        return struct.unpack(fmt, raw[: struct.calcsize(fmt)])[0]

    def write_typed(self, index, subindex, kind, value):
        if kind == "text":
            self.download(index, subindex, value.encode("latin-1"))
        else:
            self.download(index, subindex, struct.pack(self._FORMATS[kind], value))


class Nmt:
    """The node's NMT state, by name: node.nmt.state = "OPERATIONAL"."""

    def __init__(self, network, node_id):
        self._network, self._node = network, node_id

    @property
    def state(self):
        api = self._network._api
        value = (c_uint8 * 252)()
        api.check("NMTGetState", c_uint8(self._network.interface), c_uint8(self._node), value,
                  c_uint8(1))
        return NMT_STATES.get(value[0], "0x%02X" % value[0])

    @state.setter
    def state(self, name):
        command = NMT_COMMANDS[name.upper()] if isinstance(name, str) else int(name)
        self._network._api.check("NMTChangeState", c_uint8(self._network.interface),
                                 c_uint8(self._node), c_uint8(command), c_uint8(1))


class Node:
    def __init__(self, network, node_id):
        self.network, self.id = network, node_id
        self.sdo = Sdo(network, node_id)
        self.nmt = Nmt(network, node_id)


class Pdo:
    """PDO access of one interface, by COB-ID."""

    def __init__(self, network):
        self._network = network

    def install(self, node_id, cob_id, transmit, number, mapping, tx_type=254, event_timer=0):
        """Installs a PDO of the node: `transmit` True for the node's transmit PDO; `mapping` a
        list of CiA 301 mapping words (index << 16 | sub << 8 | bits)."""
        entries = (c_uint32 * max(len(mapping), 1))(*mapping)
        self._network._api.check("InstallPDO_List", c_uint8(self._network.interface),
                                 c_uint8(node_id), c_uint16(cob_id), c_uint8(1 if transmit else 0),
                                 c_uint16(number), c_uint8(tx_type), c_uint16(event_timer),
                                 c_uint8(len(mapping)), entries, c_uint8(1))

    def write(self, cob_id, data, write_param=0):
        raw = (c_uint8 * 8).from_buffer_copy(bytes(data).ljust(8, b"\0"))
        self._network._api.check("PDOWrite", c_uint8(self._network.interface), c_uint16(cob_id),
                                 c_uint8(write_param), c_uint8(len(data)), raw, c_uint8(1))

    def remote(self, cob_id):
        """Requests the PDO from its producer and returns its data bytes."""
        length, data = c_uint8(0), (c_uint8 * 8)()
        self._network._api.check("PDORemote", c_uint8(self._network.interface), c_uint16(cob_id),
                                 byref(length), data, c_uint8(1))
        return bytes(data[: length.value])

    def last(self, cob_id):
        """The last received data of the PDO, or None when none has come yet."""
        is_new, length, data = c_uint8(0), c_uint8(0), (c_uint8 * 8)()
        code = self._network._api.GetPDOLastData(c_uint8(self._network.interface),
                                                 c_uint16(cob_id), byref(is_new), byref(length),
                                                 data, c_uint8(1))
        if code == RES_NO_DATA:
            return None
        if code != RES_OK:
            raise FieldbusError(self._network._api.prefix + "_GetPDOLastData", code)
        return bytes(data[: length.value])


class Network:
    """One CANopen master interface: `with Network(interface=1) as net: net.add_node(5)`."""

    def __init__(self, interface=1, library="Marlow", master_node=0, baud="500k"):
        self.interface = interface
        self.library = library
        self.master_node = master_node
        self.baud = BAUD[baud] if isinstance(baud, str) else int(baud)
        self._api = _api(library)
        self.pdo = Pdo(self)
        self._callbacks = []  # the C callback objects stay alive while installed
        self._emcy_handlers = []

    def connect(self):
        self._api.check("InitMaster", c_uint8(self.interface), c_uint8(self.master_node),
                        c_uint8(self.baud), c_uint8(1))
        return self

    def disconnect(self):
        if self._emcy_handlers:
            self._api.RemoveEMCYISR(c_uint8(self.interface))
            self._emcy_handlers.clear()
        self._api.check("ShutdownMaster", c_uint8(self.interface))

    def __enter__(self):
        return self.connect()

    def __exit__(self, *exc):
        self.disconnect()

    def set_timeout(self, milliseconds):
        function = getattr(self._api.dll, self._api.prefix + "_SetFunctionTimeout")
        function.restype = None
        function(c_uint8(self.interface), c_uint32(milliseconds))

    def add_node(self, node_id, mode=1, value1=0, value2=0):
        """Adds a node to the master's list (mode 1: only when it answers) and returns it."""
        self._api.check("AddNode", c_uint8(self.interface), c_uint8(node_id), c_uint8(mode),
                        c_uint16(value1), c_uint16(value2), c_uint8(1))
        return Node(self, node_id)

    def eds_load(self, node_id, path, value1=0, value2=0):
        """Adds and configures a node from its EDS file (synchronously)."""
        # The library reads a path whose second byte is 0 as UTF-16 up to a 0 unit: two more
        # NUL bytes keep a one-character name ("a") terminated in both readings.
        self._api.check("EDS_Load", c_uint8(self.interface), c_uint8(node_id),
                        ctypes.c_char_p(str(path).encode() + b"\0\0"), c_uint16(value1),
                        c_uint16(value2), c_uint8(1))
        return Node(self, node_id)

    def on_emcy(self, handler):
        """Calls handler(interface, node_id, data8) for every EMCY message, on the library's
        receive thread."""
        self._emcy_handlers.append(handler)
        if len(self._emcy_handlers) > 1:
            return

        def drain():
            ifx, node, data = c_uint8(0), c_uint8(0), (c_uint8 * 8)()
            while self._api.GetEMCYData(byref(ifx), byref(node), data) == RES_OK:
                for h in list(self._emcy_handlers):
                    h(ifx.value, node.value, bytes(data))

        callback = _CALLBACK(drain)
        self._callbacks.append(callback)
        self._api.check("InstallEMCYISR", c_uint8(self.interface), callback)
