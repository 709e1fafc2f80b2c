"""The x and y axes of a labelled grid (an xarray DataArray or any object with .values and
coordinates): by their names, or by the CF attributes that netCDF files opened with xarray carry
whatever their coordinates are called (`ETOPO20X1_1081` with units degrees_east)."""
from __future__ import annotations

from typing import Any, Dict, List, Tuple

# Coordinate names looked for first, pair by pair in this order.
COORDINATE_NAMES = (("x", "y"), ("lon", "lat"), ("longitude", "latitude"))

# The CF attributes of a longitude (x) and a latitude (y) coordinate: the units CF accepts for
# each, the standard name and the axis.
_CF_ATTRIBUTES: Dict[str, Dict[str, Tuple[str, ...]]] = {
    "x": {"units": ("degrees_east", "degree_east", "degrees_E", "degree_E", "degreesE", "degreeE"),
          "standard_name": ("longitude",), "axis": ("X",)},
    "y": {"units": ("degrees_north", "degree_north", "degrees_N", "degree_N", "degreesN", "degreeN"),
          "standard_name": ("latitude",), "axis": ("Y",)},
}


def grid_axes(grid: Any) -> Tuple[Any, Any, str, str]:
    """(x, y, x name, y name) of the grid's coordinates. Raises ValueError starting "grid: " when an
    axis is missing or more than one coordinate claims it, naming what was looked for."""
    for x_name, y_name in COORDINATE_NAMES:
        x, y = _named(grid, x_name), _named(grid, y_name)
        if x is not None and y is not None:
            return x, y, x_name, y_name
    (x_name, x), (y_name, y) = _by_attributes(grid, "x"), _by_attributes(grid, "y")
    return x, y, x_name, y_name


def _named(grid: Any, name: str) -> Any:
    coords = getattr(grid, "coords", None)
    try:
        if coords is not None and name in coords:
            return coords[name]
    except TypeError:
        pass
    return getattr(grid, name, None)


def _one_dimensional_coordinates(grid: Any) -> List[Tuple[str, Any]]:
    """The coordinates along one dimension of the grid (all 1-D ones when it names no dimensions)."""
    coords = getattr(grid, "coords", None)
    if coords is None or not hasattr(coords, "items"):
        return []
    dims = tuple(getattr(grid, "dims", ()))
    found = []
    for name, coordinate in coords.items():
        coordinate_dims = tuple(getattr(coordinate, "dims", ()))
        if len(coordinate_dims) == 1 and (not dims or coordinate_dims[0] in dims):
            found.append((str(name), coordinate))
    return found


def _claims(coordinate: Any, axis: str) -> bool:
    attrs = getattr(coordinate, "attrs", None) or {}
    return any(str(attrs.get(key, "")).strip() in values for key, values in _CF_ATTRIBUTES[axis].items())


def _names(axis: str) -> Tuple[str, ...]:
    return tuple(pair[0 if axis == "x" else 1] for pair in COORDINATE_NAMES)


def _looked_for(axis: str) -> str:
    names = " or ".join(_names(axis))
    cf = _CF_ATTRIBUTES[axis]
    return (f"a coordinate named {names}, or one with the CF attribute units {cf['units'][0]} "
            f"(or {', '.join(cf['units'][1:])}), standard_name {cf['standard_name'][0]} or axis {cf['axis'][0]}")


def _by_attributes(grid: Any, axis: str) -> Tuple[str, Any]:
    claims = [(name, c) for name, c in _one_dimensional_coordinates(grid) if _claims(c, axis)]
    if len(claims) == 1:
        return claims[0]
    if not claims:
        # A coordinate named for this axis, the other axis having come by its attributes.
        for name in _names(axis):
            coordinate = _named(grid, name)
            if coordinate is not None:
                return name, coordinate
        raise ValueError(f"grid: found no {axis} axis; looked for {_looked_for(axis)}")
    raise ValueError(f"grid: the coordinates {', '.join(name for name, _ in claims)} all claim the {axis} axis; "
                     f"looked for {_looked_for(axis)}; keep one of them, or give the grid as (values, x, y)")
