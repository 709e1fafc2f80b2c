"""The part of a run's Dataset that holds its cells: a regional model's cells on a regional grid."""
from __future__ import annotations

from typing import Any

import numpy as np


def written_cells_extent(dataset: Any, cell_size: float) -> Any:
    """The rows and columns of the global Dataset of a run's cells (to_xarray) from the first to
    the last that hold a written cell, in the longitudes of the global grid (-180..180, or 0..360
    for cells given so); every variable along lat and lon is cut alike. The axes' actual_range
    becomes the outer edges of the cut cells. Raises ValueError when no cell was written."""
    written = ~np.isnan(dataset["density"].values)
    rows = np.flatnonzero(written.any(axis=1))
    columns = np.flatnonzero(written.any(axis=0))
    if rows.size == 0:
        raise ValueError("extent: the run wrote no cell, so its cells have no extent (extent='global' gives "
                         "the global grid, empty)")
    part = dataset.isel(lat=slice(rows[0], rows[-1] + 1), lon=slice(columns[0], columns[-1] + 1))
    for name in ("lon", "lat"):
        centres = part[name].values
        edges = np.array([centres[0] - 0.5 * cell_size, centres[-1] + 0.5 * cell_size])
        attrs = dict(part[name].attrs, actual_range=edges)
        part = part.assign_coords({name: (name, centres, attrs)})
    return part
