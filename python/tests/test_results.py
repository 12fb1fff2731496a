"""The Python result tables agree with the C headers, so they cannot drift."""
import re

from conftest import ROOT
from fieldbus import results


def header_codes(name, prefix):
    text = (ROOT / "include" / name).read_text()
    return {int(v): n for n, v in re.findall(r"#define (%s\w+) (\d+)" % prefix, text)
            if n != "DNET_RES_DRIVER_BASE" and not n.startswith("DNET_MAX")}


def test_canopen_table_matches_the_header():
    assert {c: n for c, (n, _) in results.CANOPEN.items()} == header_codes("CanopenResults.h", "RES_")


def test_devicenet_table_matches_the_header():
    assert ({c: n for c, (n, _) in results.DEVICENET.items()} ==
            header_codes("DevicenetResults.h", "DNET_RES_"))


def test_error_carries_name_and_meaning():
    error = results.FieldbusError("Marlow_SDOReadData", 35)
    assert (error.code, error.name) == (35, "RES_TIMEOUT")
    assert "function time-out" in str(error)
    assert results.FieldbusError("Tessel_ReadInputData", 10007, "devicenet").name == \
        "DNET_RES_DRIVER_BASE+7"
    assert results.FieldbusError("Marlow_AddNode", 104).name == "STATUS_104"
