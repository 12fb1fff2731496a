"""Finding and loading the fieldbus libraries (ctypes)."""
import ctypes
import os
import threading
from pathlib import Path

from .results import FieldbusError

_here = Path(__file__).resolve().parent


def _candidate_dirs():
    env = os.environ.get("FIELDBUS_LIB_DIR")
    if env:
        yield Path(env)
    # A source checkout: python/fieldbus -> build/lib
    yield _here.parent.parent / "build" / "lib"
    # An installed prefix: <prefix>/lib/pythonX/site-packages/fieldbus -> <prefix>/lib
    for parent in _here.parents:
        if parent.name == "lib":
            yield parent
            break


def load(name):
    """Loads lib<name>.so: from FIELDBUS_LIB_DIR, the source tree's build/lib, the installed
    prefix, then the system's library path."""
    for folder in _candidate_dirs():
        path = folder / f"lib{name}.so"
        if path.exists():
            return ctypes.CDLL(str(path))
    return ctypes.CDLL(f"lib{name}.so")


class Api:
    """The C functions of one library, called by operation name: api.SDOReadData is
    <prefix>_SDOReadData, returning a 16-bit result. check() raises FieldbusError of the
    library's family ("canopen", "devicenet") for any result but 0."""

    def __init__(self, library, prefix, family):
        self.dll = load(library)
        self.prefix = prefix
        self.family = family

    def __getattr__(self, operation):
        function = getattr(self.dll, "%s_%s" % (self.prefix, operation))
        function.restype = ctypes.c_uint16
        return function

    def check(self, operation, *args):
        code = getattr(self, operation)(*args)
        if code != 0:
            raise FieldbusError("%s_%s" % (self.prefix, operation), code, self.family)


_apis = {}
_apis_lock = threading.Lock()


def api(library, prefix, family):
    """The library's Api, loaded once per process."""
    with _apis_lock:
        if library not in _apis:
            _apis[library] = Api(library, prefix, family)
        return _apis[library]
