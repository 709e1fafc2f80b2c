"""The extent of the part of a run's Dataset that holds its cells: a regional model's cells on a
regional grid (the part itself is made by the core, a row at a time)."""
from __future__ import annotations

from typing import Tuple

import numpy as np


def cells_extent_range(centres: np.ndarray, cell_size: float) -> Tuple[float, float]:
    """The outer edges of the cells whose centres are given (the first and last), the actual_range
    of an axis of the cells' part."""
    return float(centres[0] - 0.5 * cell_size), float(centres[-1] + 0.5 * cell_size)
