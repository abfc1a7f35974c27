"""Bravik for Python: the Ethernet-attached test board through the Bravik shared library.

    import bravik

    with bravik.Board("127.0.0.1", 5000) as board:
        print(f"VCC {board.read_vcc():.3f} V, address {board.read_ip_address()}")

The package needs the shared library (libBravik.so or Bravik.dll). It loads the one named by
the environment variable BRAVIK_LIBRARY (a file or a folder), else one placed in this package's
folder, else one on the system's library path. ``Board.module()`` also needs the module
decoder's library (libBravikModule.so or BravikModule.dll), found beside the board library or in
the same places (BRAVIK_MODULE_LIBRARY). Only the standard library is used (ctypes).
"""

from ._library import LIBRARY_VARIABLE
from ._version import __version__
from .board import Board, api_revision
from .errors import BravikError, LibraryNotFoundError
from .module import Module, ModuleError
from .sweep import PlanError, Results, sweep

__all__ = ["Board", "BravikError", "LibraryNotFoundError", "LIBRARY_VARIABLE", "Module", "ModuleError",
           "PlanError", "Results", "api_revision", "sweep", "__version__"]
