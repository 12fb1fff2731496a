"""Result codes of the libraries, raised as FieldbusError carrying the code's name and meaning.

The tables follow include/CanopenResults.h and include/DevicenetResults.h (a test checks that
they agree)."""

CANOPEN = {
    0: ("RES_OK", "success"),
    1: ("RES_NO_BOARD", "no board with that number in the computer (PCI build)"),
    2: ("RES_PORT_OPEN_FAILED", "opening the interface failed"),
    3: ("RES_INVALID_PORT", "interface number rejected"),
    4: ("RES_TOO_MANY_INTERFACES", "eight interfaces have already been opened in this process"),
    6: ("RES_MAILBOX_FULL", "the slot module's mailbox was full, or the board driver refused"),
    7: ("RES_NOT_INITIALISED", "interface not open, or its master not initialised"),
    9: ("RES_MASTER_NODE_ZERO", "a master-as-responder feature needs a master node id"),
    13: ("RES_INVALID_COMMAND", "result poll for an unknown command code"),
    14: ("RES_READ_FAILED", "transport read failed"),
    15: ("RES_NO_DATA", "no event queued, no data yet, or no segment file"),
    16: ("RES_NO_MEMORY", "no memory for the response, or the segment file failed"),
    22: ("RES_OUT_OF_RANGE", "value, offset, node id or COB-ID out of range"),
    25: ("RES_SDO_ABORT", "the SDO transfer was aborted"),
    35: ("RES_TIMEOUT", "no final response within the function time-out"),
    36: ("RES_INVALID_LENGTH", "a data length the protocol cannot carry"),
    37: ("RES_INVALID_ARGUMENT", "a pointer the operation needs is null"),
    38: ("RES_WRITE_INCOMPLETE", "the transport wrote fewer bytes than asked"),
    39: ("RES_WRITE_FAILED", "the transport write failed"),
    40: ("RES_PENDING", "request outstanding: call again"),
    41: ("RES_SENT", "request sent: call again for the result"),
    50: ("RES_EDS_FILE", "the EDS file cannot be opened or read"),
    51: ("RES_EDS_VALUE", "an EDS value is missing or unusable"),
}

DEVICENET = {
    0: ("DNET_RES_OK", "success"),
    1004: ("DNET_RES_WRONG_IDENTIFICATION", "the device is not a DeviceNet converter"),
    1200: ("DNET_RES_AREA_BOUND", "outside the process-data area"),
    1201: ("DNET_RES_REQUEST_TOO_LONG", "the request does not fit the command frame"),
    1202: ("DNET_RES_REPLY_TOO_LONG", "the reply announces more data than the buffer holds"),
    1203: ("DNET_RES_TOO_MANY_RECORDS", "no longer returned (reserved)"),
    1204: ("DNET_RES_SERIAL_UNBOUND", "the serial-port library could not be bound"),
    1205: ("DNET_RES_INVALID_ARGUMENT", "a pointer the operation needs is null"),
    1206: ("DNET_RES_SYSTEM_ERROR", "the system could not provide memory or the library lock"),
    1207: ("DNET_RES_REPLY_TOO_SHORT", "the reply does not carry the fields of its operation"),
    10023: ("DNET_RES_NO_REPLY", "no reply within the command time-out"),
}


def describe(table, code, family):
    if code in table:
        return table[code]
    if family == "devicenet" and code >= 10000:
        return ("DNET_RES_DRIVER_BASE+%d" % (code - 10000), "driver error %d" % (code - 10000))
    return ("STATUS_%d" % code, "status %d of the interface firmware" % code)


class FieldbusError(Exception):
    """A library call returned a failure: `code`, its `name` and a one-line `meaning`."""

    def __init__(self, function, code, family="canopen"):
        table = CANOPEN if family == "canopen" else DEVICENET
        self.function = function
        self.code = code
        self.name, self.meaning = describe(table, code, family)
        super().__init__("%s: %s (%d): %s" % (function, self.name, code, self.meaning))


class SdoAbortError(FieldbusError):
    """An SDO transfer was aborted; `abort_code` is the CiA 301 abort code."""

    def __init__(self, function, abort_code):
        super().__init__(function, 25)
        self.abort_code = abort_code
        self.args = ("%s: SDO abort 0x%08X" % (function, abort_code),)
