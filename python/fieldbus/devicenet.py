"""DeviceNet masters: a Master per interface with its scan list, status words and I/O data.
Over Tessel (USB converter, by COM port), Dorvan_CE or Dorvan_XPe (slot module, by slot).

    import fieldbus.devicenet as devicenet
    with devicenet.Master(2) as master:              # Tessel on COM2
        master.scan_list.add(10, "polled", input_length=4, output_length=4)
        master.start_all()
        master.write_output(10, b"\\x10\\x20\\x30\\x40")
        print(master.read_input(10))

Failures raise FieldbusError with the code's name and meaning (DevicenetResults.h)."""
from collections import namedtuple
from ctypes import byref, c_uint8, c_uint16

from . import _library

RES_OK = 0
# Every library of the family exports its functions under this prefix.
LIBRARIES = {"Tessel": "Tessel", "Dorvan_CE": "Dorvan", "Dorvan_XPe": "Dorvan"}
# Entries of the listing arrays and the largest data block, per library (Tessel.h, Dorvan.h).
LIMITS = {"Tessel": (63, 73, 513), "Dorvan_CE": (127, 145, 1018), "Dorvan_XPe": (127, 145, 1018)}
CONNECTIONS = {"polled": 0x01, "bit-strobe": 0x02, "change-of-state": 0x04, "cyclic": 0x08}
BAUD = {"125k": 0, "250k": 1, "500k": 2}

# One scan-list record: a configured I/O connection of a slave.
Connection = namedtuple("Connection", "mac_id connection input_length output_length epr")


def connection_code(connection):
    """A connection type by name ("polled", ...) or number."""
    return CONNECTIONS[connection] if isinstance(connection, str) else int(connection)


def _api(library):
    return _library.api(library, LIBRARIES[library], "devicenet")


def modules(library="Tessel"):
    """The interfaces with a master of the library: COM ports with a converter (Tessel), slots
    with a master module (Dorvan_CE, Dorvan_XPe)."""
    api = _api(library)
    count, numbers = c_uint8(0), (c_uint8 * 254)()
    operation = "TotalTesselModule" if api.prefix == "Tessel" else "TotalDorvanModule"
    api.check(operation, byref(count), numbers)
    return list(numbers[: count.value])


class ScanList:
    """The master's scan list: the slaves and their I/O connections."""

    def __init__(self, master):
        self._master = master

    def _call(self, operation, *args):
        self._master._api.check(operation, c_uint8(self._master.module), *args)

    def add(self, mac_id, connection="polled", input_length=0, output_length=0, epr=10,
            device_word=0):
        """Adds the slave (when not listed yet) and one I/O connection of it."""
        self.add_device(mac_id, device_word)
        self.add_connection(mac_id, connection, input_length, output_length, epr)

    def add_device(self, mac_id, device_word=0):
        self._call("AddDevice", c_uint8(mac_id), c_uint16(device_word))

    def add_connection(self, mac_id, connection, input_length, output_length, epr=10):
        self._call("AddIOConnection", c_uint8(mac_id), c_uint8(connection_code(connection)),
                   c_uint16(input_length), c_uint16(output_length), c_uint16(epr))

    def remove_connection(self, mac_id, connection):
        self._call("RemoveIOConnection", c_uint8(mac_id), c_uint8(connection_code(connection)))

    def remove_device(self, mac_id):
        self._call("RemoveDevice", c_uint8(mac_id))

    def clear(self):
        """Empties the scan list. Tessel answers with the converter's status word, which is
        returned; the slot-module libraries with a result code (raised when not 0)."""
        api = self._master._api
        if api.prefix == "Tessel":
            return api.ClearAllConfig(c_uint8(self._master.module))
        self._call("ClearAllConfig")
        return 0

    def records(self):
        """Every configured connection, as Connection tuples."""
        entries = LIMITS[self._master.library][0]
        count = c_uint16(0)
        mac_ids, types = (c_uint8 * entries)(), (c_uint8 * entries)()
        inputs, outputs, eprs = ((c_uint16 * entries)() for _ in range(3))
        self._call("GetScanList", byref(count), mac_ids, types, inputs, outputs, eprs)
        return [Connection(mac_ids[i], types[i], inputs[i], outputs[i], eprs[i])
                for i in range(count.value)]

    def of_device(self, mac_id):
        """The connections of one slave, as Connection tuples."""
        entries = LIMITS[self._master.library][1]
        count = c_uint16(0)
        types = (c_uint8 * entries)()
        inputs, outputs, eprs = ((c_uint16 * entries)() for _ in range(3))
        self._call("GetDeviceInfoFromScanList", c_uint8(mac_id), byref(count), types, inputs,
                   outputs, eprs)
        return [Connection(mac_id, types[i], inputs[i], outputs[i], eprs[i])
                for i in range(count.value)]

    def load(self, connections):
        """Hands the firmware a whole scan list at once (Connection tuples or 5-tuples)."""
        rows = [Connection(*c) for c in connections]
        n = max(len(rows), 1)
        mac_ids = (c_uint8 * n)(*[r.mac_id for r in rows])
        types = (c_uint8 * n)(*[connection_code(r.connection) for r in rows])
        inputs = (c_uint16 * n)(*[r.input_length for r in rows])
        outputs = (c_uint16 * n)(*[r.output_length for r in rows])
        eprs = (c_uint16 * n)(*[r.epr for r in rows])
        self._call("ImportEEPROM", c_uint16(len(rows)), mac_ids, types, inputs, outputs, eprs)

    def __iter__(self):
        return iter(self.records())

    def __len__(self):
        return len(self.records())


class Master:
    """One DeviceNet master: `with Master(2) as m:` (Tessel on COM2), or
    `Master(0, library="Dorvan_CE")` (the module in slot 0)."""

    def __init__(self, module, library="Tessel"):
        self.module = module
        self.library = library
        self._api = _api(library)
        self.scan_list = ScanList(self)

    def _byte(self):
        return c_uint8(self.module)

    def open(self):
        self._api.check("ActiveModule", self._byte())
        return self

    def close(self):
        self._api.check("CloseModule", self._byte())

    def __enter__(self):
        return self.open()

    def __exit__(self, *exc):
        self.close()

    # Status words: the firmware's answer, returned as it is.
    @property
    def status(self):
        """The master's status word, 0 when it reports no fault."""
        return self._api.GetMasterStatus(self._byte())

    def slave_status(self, mac_id):
        return self._api.GetSlaveStatus(self._byte(), c_uint8(mac_id))

    @property
    def mac_id(self):
        return self._api.GetMasterMACID(self._byte())

    @mac_id.setter
    def mac_id(self, value):
        self._api.check("SetMasterMACID", self._byte(), c_uint8(value))

    @property
    def baud(self):
        """The bit-rate code (BAUD), as the firmware reports it."""
        return self._api.GetBaudRate(self._byte())

    @baud.setter
    def baud(self, value):
        code = BAUD[value] if isinstance(value, str) else int(value)
        self._api.check("SetBaudRate", self._byte(), c_uint8(code))

    @property
    def firmware_version(self):
        return self._api.GetFirmwareVersion(self._byte())

    def start_all(self):
        self._api.check("StartAllDevice", self._byte())

    def stop_all(self):
        self._api.check("StopAllDevice", self._byte())

    def start(self, mac_id):
        self._api.check("StartDevice", self._byte(), c_uint8(mac_id))

    def stop(self, mac_id):
        self._api.check("StopDevice", self._byte(), c_uint8(mac_id))

    def _read(self, operation, mac_id, connection):
        length = c_uint16(0)
        data = (c_uint8 * LIMITS[self.library][2])()
        self._api.check(operation, self._byte(), c_uint8(mac_id),
                        c_uint8(connection_code(connection)), byref(length), data)
        return bytes(data[: length.value])

    def read_input(self, mac_id, connection="polled"):
        """The slave's latest input data of the connection."""
        return self._read("ReadInputData", mac_id, connection)

    def read_output(self, mac_id, connection="polled"):
        """The output data last written to the slave (read back)."""
        return self._read("ReadbackOutputData", mac_id, connection)

    def write_output(self, mac_id, data, connection="polled"):
        data = bytes(data)
        raw = (c_uint8 * max(len(data), 1)).from_buffer_copy(data or b"\0")
        self._api.check("WriteOutputData", self._byte(), c_uint8(mac_id),
                        c_uint8(connection_code(connection)), c_uint16(len(data)), raw)
