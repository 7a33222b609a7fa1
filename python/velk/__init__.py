"""The colour-mode library's calibration database and service from Python.

Every verdict is the library's: velk runs the library itself and velkcal's
panel model (the files as the library reads them, the replay of the
service's Init, every mode's fate, the findings of ``check``).

    >>> import velk
    >>> panel = velk.Panel("demo", root="examples/device")
    >>> table = panel.modes[0].asset("PostBlendGC").table   # (3, N) uint32

Arrays are copies: they stay valid after the object that gave them is gone.
Calls take turns (a process-wide lock, not only the GIL) and restore the
library's process-wide state (its root, its log handlers, the combiner
property) before they return.
"""

from ._velk import (
    Asset,
    CalibrationFile,
    ColorMode,
    DisplayMode,
    Error,
    Fate,
    Feature,
    Finding,
    GC_CODE_RANGE,
    IGC_CODE_RANGE,
    Panel,
    PanelFile,
    UserFile,
    read_curves,
    write_curves,
)

__all__ = [
    "Asset",
    "CalibrationFile",
    "ColorMode",
    "DisplayMode",
    "Error",
    "Fate",
    "Feature",
    "Finding",
    "GC_CODE_RANGE",
    "IGC_CODE_RANGE",
    "Panel",
    "PanelFile",
    "UserFile",
    "read_curves",
    "write_curves",
]

# The classes are velk's: help() and repr() name them so.
for _name in __all__:
    _obj = globals()[_name]
    if isinstance(_obj, type):
        try:
            _obj.__module__ = __name__
        except (AttributeError, TypeError):
            pass
del _name, _obj
