import os
import re
import subprocess
import sys
import time
from pathlib import Path

import pytest

ROOT = Path(__file__).resolve().parents[2]
sys.path.insert(0, str(ROOT / "python"))
BUILD = Path(os.environ.get("FIELDBUS_BUILD_DIR", ROOT / "build"))
os.environ.setdefault("FIELDBUS_LIB_DIR", str(BUILD / "lib"))
# The slot-module libraries find a simulated DeviceNet master module in slot 0 (read at the
# first use of the backplane, so before any of them is loaded).
os.environ.setdefault("FIELDBUS_SIM_SLOTS", "0=devicenet")


def serve(arguments):
    """fieldbus-sim with the arguments as its own process on a private folder, published in
    FIELDBUS_COM_PATTERN once it serves."""
    env = dict(os.environ)
    env.pop("FIELDBUS_COM_PATTERN", None)
    process = subprocess.Popen([str(BUILD / "bin" / "fieldbus-sim")] + arguments,
                               stdout=subprocess.PIPE, text=True, env=env)
    pattern = None
    deadline = time.monotonic() + 20
    for line in process.stdout:
        match = re.match(r"export FIELDBUS_COM_PATTERN=(.*)", line.strip())
        if match:
            pattern = match.group(1)
        if line.startswith("serving") or time.monotonic() > deadline:
            break
    assert pattern, "fieldbus-sim did not start"
    os.environ["FIELDBUS_COM_PATTERN"] = pattern
    return process


def stop(process):
    process.terminate()
    process.wait(timeout=10)


@pytest.fixture
def converter(tmp_path):
    """The simulated CANopen converter on COM1, with node 5 (minimal dictionary) sending an EMCY
    message every 200 ms."""
    process = serve(["--port", "1", "--node", "5", "--emcy", "5=200"])
    os.chdir(tmp_path)  # large uploads leave their segment files here
    yield process
    stop(process)


@pytest.fixture
def devicenet_converter():
    """The simulated USB DeviceNet converter on COM2, with the slaves MAC ID 10 (loopback: each
    input byte is the output byte plus one; 4 bytes each way) and 11 (2 bytes each way, input
    11 22)."""
    process = serve(["--devicenet-usb", "2"])
    yield process
    stop(process)
