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


@pytest.fixture
def converter(tmp_path):
    """The simulated CANopen converter as its own process on COM1 of a private folder, with
    node 5 (minimal dictionary) sending an EMCY message every 200 ms."""
    env = dict(os.environ)
    env.pop("FIELDBUS_COM_PATTERN", None)
    process = subprocess.Popen(
        [str(BUILD / "bin" / "fieldbus-sim"), "--port", "1", "--node", "5", "--emcy", "5=200"],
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
    os.chdir(tmp_path)  # large uploads leave their segment files here
    yield process
    process.terminate()
    process.wait(timeout=10)
