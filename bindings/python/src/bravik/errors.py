"""The exceptions of the package."""

from __future__ import annotations


class BravikError(OSError):
    """An operation of the library failed: the board did not answer, the connection was lost,
    or the library could not be loaded.

    ``operation`` is the library function that failed (such as ``"Get_VCC"``), ``slot`` the
    connection slot it used (``None`` when it used none).
    """

    def __init__(self, operation: str, detail: str = "", slot: int | None = None) -> None:
        self.operation = operation
        self.slot = slot
        self.detail = detail
        message = f"{operation} failed"
        if slot is not None:
            message += f" on slot {slot}"
        if detail:
            message += f": {detail}"
        super().__init__(message)

    def __str__(self) -> str:
        return str(self.args[0])

    def __reduce__(self):  # keeps the attributes across pickling (multiprocessing)
        return (type(self), (self.operation, self.detail, self.slot))


class LibraryNotFoundError(BravikError):
    """The shared library (libBravik.so, Bravik.dll) was not found or could not be loaded."""

    def __init__(self, detail: str) -> None:
        super().__init__("loading the Bravik library", detail)

    def __reduce__(self):
        return (type(self), (self.detail,))
