"""Finding and loading the fieldbus libraries (ctypes)."""
import ctypes
import os
from pathlib import Path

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
