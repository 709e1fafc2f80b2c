"""crustdens: volume-weighted mean densities of the crust, or of the topographic masses above sea
level, for every cell of a crustal model in the CRUST1.0 layout (cells of 1 x 1 degree by default,
or any size that tiles the globe: cell_size).

    import crustdens
    bnds, rho = crustdens.import_crust1("crust1.bnds", "crust1.rho", bottom_thickness=10000)
    result = crustdens.run(bnds, rho, grid="relief.nc", type="topo")
    result.weighted_density, result.to_xarray().density.plot()

The same computation as the command line `crustdens run`, on files or on arrays: numpy arrays of
records, an elevation grid as a path, a tuple (values, x, y) or an xarray DataArray.
"""
from __future__ import annotations

import os
import warnings
import dataclasses
from dataclasses import dataclass
from typing import Any, Callable, Iterable, List, Optional, Sequence, Tuple, Union

import numpy as np

from . import _core
from ._axes import grid_axes
from ._extent import cells_extent_range

__version__: str = _core.__version__

__all__ = ["LAYERS", "Result", "RunError", "RunWarning", "__version__", "grid_info", "import_crust1", "run"]

# Layer names in layer order, as `crustdens run --layers` takes them (the core's table).
LAYERS: Tuple[str, ...] = tuple(_core.LAYERS)
# The window's default: every layer but water and ice.
_DEFAULT_LAYERS = LAYERS[2:]

# Summary keys of the result, the keys of `crustdens run --json` (without "output"): the core's list.
_SUMMARY_KEYS: Tuple[str, ...] = tuple(_core.SUMMARY_KEYS)


class RunError(RuntimeError):
    """A run, grid or CRUST1.0 import that could not be completed; the text says why.

    `message` is the text that ended it, `messages` every message it gave.
    """

    def __init__(self, message: str, messages: Sequence[str] = ()):
        super().__init__(message)
        self.message = message
        self.messages = list(messages)


class RunWarning(RuntimeWarning):
    """What a run says it did not compute as you might assume, as the command line says it on
    stderr: line pairs or rows skipped (the first of each file and why), cells beyond the grid,
    options and layer switches without effect, cells not finite, and every other warning of the
    core's run. Each is also in Result.messages. Filter them as any warning:
    warnings.filterwarnings("ignore", category=crustdens.RunWarning)."""


@dataclass(frozen=True, eq=False)
class Result:
    """The outcome of a completed run: the summary under the names of `crustdens run --json`
    and the written cells as arrays in output order (N: cells_written).

    Densities are in the unit of the densities given (g/cm3 for CRUST1.0), volumes in m3, heights
    in metres, positions in degrees.

    Attributes:
        weighted_density: float or None (g/cm3): the volume-weighted density of the written cells;
            None when no cell was written.
        average_density: float or None (g/cm3): the plain mean of the counted layer densities of a
            topo run; None in a crust run or when no layer was counted.
        cells_written: int: the cells written (N).
        total_volume_m3: float (m3): the volume of the counted layers of the written cells.
        total_mass: float (kg): the mass of the written cells, sum of density x volume (1 g/cm3 =
            1000 kg/m3).
        pairs_skipped: int: line pairs (rows) not read as a cell; the first of each file is in messages.
        cells_outside_grid: int: cells read that reach beyond the area the grid covers.
        cells_outside_region: int: cells read whose centres lie outside run()'s region (not written).
        cells_not_finite: int: cells not written because their volume or density is not finite.
        layers_inverted: int: boundaries that lay above the boundary before them, taken at its
            height (the layer they close is empty).
        cells_ice_as_rock: int: written cells whose ice the model column weighed as rock
            (column="surface" with "ice" in layers weighs it as ice).
        cell_size: float (degrees): the size of the run's cells.
        layers: list of str: the layers the run counted, in layer order (names of LAYERS).
        column: str: "model" or "surface", the top of the column the layers had.
        output: str or None: the output file written, if any.
        type: str: "topo" or "crust".
        lon: ndarray (N,) float64 (degrees east): each written cell's centre longitude.
        lat: ndarray (N,) float64 (degrees north): each written cell's centre latitude.
        bottom_of_water: ndarray (N,) float64 (m): the model's bottom of the water, as read.
        density: ndarray (N,) float64 (g/cm3): each cell's volume-weighted density.
        volume: ndarray (N,) float64 (m3): each cell's volume of the counted layers.
        layer_volume: ndarray (N, 9) float64 (m3): each cell's nine layer volumes in the order of
            LAYERS, as its density used them (0 for a layer not computed).
        mass: ndarray (N,) float64 (kg): each cell's mass, density x volume.
        load: ndarray (N,) float64 (kg/m2): each cell's mass over its area on the sphere of radius
            6371001 m.
        row: ndarray (N,) int64: each cell's row in the model, from 0 (the arrays' row, or the line
            pairs read as cells).
        messages: tuple of str: every warning of the run, each also given as a RunWarning.
    """

    weighted_density: Optional[float]
    average_density: Optional[float]
    cells_written: int
    total_volume_m3: float
    # The mass of the written cells in kg: their densities (g/cm3, 1 g/cm3 = 1000 kg/m3) times
    # their volumes (m3), summed.
    total_mass: float
    # Pairs (lines or rows) not read as a cell, cells read that reach beyond the grid, and cells
    # not written because their volume or density is not a finite number.
    pairs_skipped: int
    cells_outside_grid: int
    cells_not_finite: int
    # The size of the run's cells in degrees.
    cell_size: float
    # The names of the layers the run counted, in layer order (see LAYERS).
    layers: List[str]
    # "model" or "surface": the top of the column the layers had (see run()'s column).
    column: str
    # Boundaries of the cells read that lay above the boundary before them: the layers they closed
    # were taken as empty.
    layers_inverted: int
    # Written cells whose model holds ice that the model column weighed as rock (column="surface"
    # with "ice" among the layers weighs it as ice).
    cells_ice_as_rock: int
    # Cells read whose centres lie outside run()'s region: not written, tallied or mapped.
    cells_outside_region: int
    output: Optional[str]
    type: str
    lon: np.ndarray
    lat: np.ndarray
    bottom_of_water: np.ndarray
    density: np.ndarray
    volume: np.ndarray
    # (cells, 9): each written cell's layer volumes in m3, in the order of LAYERS, as its density
    # used them (0 for a layer not computed); the counted ones (see layers) add up to volume.
    layer_volume: np.ndarray
    # Each written cell's mass in kg (density x volume x 1000) and its load in kg/m2: the mass over
    # the cell's area on the sphere of radius 6371001 m, R^2 dlon (sin lat_N - sin lat_S).
    mass: np.ndarray
    load: np.ndarray
    # Each written cell's row in the model, from 0: the row of the arrays given, or among the line
    # pairs of the files read as cells (a densities file's lines without its header), in model order.
    row: np.ndarray
    messages: Tuple[str, ...] = ()
    # The cells' shapes and the run's options, for reweigh().
    _shapes: Any = dataclasses.field(default=None, repr=False)
    # (cells, 9, 2): each counted layer's bottom and top in m above the sphere (NaN for a layer not
    # counted), and (cells, 9) its density in kg/m3, for to_layers().
    _layer_bounds: Any = dataclasses.field(default=None, repr=False)
    _layer_density: Any = dataclasses.field(default=None, repr=False)
    # The rows of the model (see row), for densities given at every one of them.
    _model_rows: int = dataclasses.field(default=0, repr=False)

    def reweigh(self, densities: Any, threads: Optional[int] = None,
                decimal_separator: str = ".") -> Union["Result", List["Result"]]:
        """Other densities weighed over the cells of this result, without computing any geometry:
        the cell densities and summaries a run of the same options over these cells would give
        with those densities, by the same counting rules (those of the core's run).

        densities: an array (cells, 9) of the nine layer densities of each cell of this result, in
            its order, or (model rows, 9) for every row of the model in its order (the rows of the
            arrays run() was given, or the densities file's cell lines: see row); a stack
            (models, cells or model rows, 9), one set per density model; or a densities file
            (lon, lat and nine densities a line, as run() reads it), its lines matched to the cells
            by their centres (a cell the result holds twice takes the file's lines for it in order,
            as a run pairs them). A masked entry (numpy.ma) is NaN; NaN in a layer without volume
            (one the run does not count) weighs nothing, in a counted layer it leaves the cell
            without a density (counted in cells_not_finite, said as a RunWarning). Booleans are
            refused.
        threads: threads shared among the models; default all cores.

        Returns a Result, or a list of Results for a stack, with the summary of a run over this
        result's cells: a cell the run read but did not write (a sea cell of a topo run) is in
        none of it, and pairs_skipped and cells_outside_grid, which tell of the inputs, stay the
        run's. A cell the new densities leave without a density (a topo cell over relief whose
        upper sediments have density 0, say) is not in the new Result. Raises ValueError or TypeError naming the argument that is wrong, RunError when the
        file cannot be read.
        """
        threads = _threads(threads)
        rho, stacked = _ensemble_densities(self, densities, decimal_separator)
        weighed = self._shapes.weigh(rho, threads)
        results = [self._weighed(weighed, model, rho) for model in range(rho.shape[0])]
        for result in results:
            for text in result.messages[len(self.messages):]:
                warnings.warn(text, RunWarning, stacklevel=2)
        return results if stacked else results[0]

    def _weighed(self, weighed: dict, model: int, rho: np.ndarray) -> "Result":
        """The Result of one model; its cell arrays are views of this result's and of the
        weighing's unless the model leaves cells out."""
        cells = {"lon": self.lon, "lat": self.lat, "bottom_of_water": self.bottom_of_water, "row": self.row,
                 "layer_volume": self.layer_volume, "density": weighed["density"][model],
                 # None where the cells' volumes do not change with their densities (crust).
                 "volume": self.volume if weighed["volume"] is None else weighed["volume"][model],
                 "_layer_bounds": self._layer_bounds,
                 # The counted layers' new densities in kg/m3, as the run gives them.
                 "_layer_density": np.where(np.isnan(self._layer_density), np.nan, rho[model] * 1000.0)}
        # As the run forms them: density x volume x 1000, then over the cell's area.
        cells["mass"] = cells["density"] * cells["volume"] * 1000.0
        cells["load"] = cells["mass"] / _core.cell_area(self.lat, self.cell_size)
        shapes = self._shapes
        if weighed["cells_written"][model] < len(self.lon):
            written = ~np.isnan(cells["density"])
            cells = {name: values[written] for name, values in cells.items()}
            shapes = shapes.take(written)
        summary = {key: weighed[key][model] for key in ("weighted_density", "average_density", "cells_written",
                                                          "total_volume_m3", "total_mass", "cells_not_finite")}
        # What the new densities left without a density is said as the run says it.
        said = (f"{summary['cells_not_finite']} {_core.CELLS_NOT_FINITE}",) if summary["cells_not_finite"] else ()
        return dataclasses.replace(self, **summary, **cells, output=None, _shapes=shapes,
                                   messages=tuple(self.messages) + said)

    def to_xarray(self, extent: str = "global") -> Any:
        """The cells as an xarray Dataset on the global grid of the run's cells (cell_size degrees):
        `density`, `volume` and `layer_volume(layer, lat, lon)` (NaN where no cell was written), with
        the CF attributes of the netCDF result grid (`crustdens run --grid-output`). extent="cells"
        keeps the rows and columns from the first to the last written cell (a regional model's
        region)."""
        import xarray as xr

        extent = _choice(extent, "extent", ("global", "cells"))

        size = self.cell_size
        # The cells' part is made as such, never cut from the global grid: memory follows the part.
        if extent == "cells":
            west, first_row, first_column, density = _core.cell_grid_part(self.lon, self.lat, self.density, size)
            grid_of = lambda v: _core.cell_grid_part(self.lon, self.lat, v, size)[3]  # noqa: E731
        else:
            (west, density), first_row, first_column = _core.cell_grid(self.lon, self.lat, self.density, size), 0, 0
            grid_of = lambda v: _core.cell_grid(self.lon, self.lat, v, size)[1]  # noqa: E731
        volume = grid_of(self.volume)
        mass = grid_of(self.mass)
        load = grid_of(self.load)
        layer_volume = np.stack([grid_of(np.ascontiguousarray(column)) for column in self.layer_volume.T]) \
            if len(self.lon) else np.full((len(LAYERS),) + density.shape, np.nan)
        lon = west + (first_column + 0.5 + np.arange(density.shape[1])) * size
        lat = -90.0 + (first_row + 0.5 + np.arange(density.shape[0])) * size
        lon_range, lat_range = ((west, west + 360.0), (-90.0, 90.0)) if extent == "global" else \
            (cells_extent_range(lon, size), cells_extent_range(lat, size))

        def axis(name: str, units: str, axis_name: str, low: float, high: float) -> dict:
            return {"long_name": name, "standard_name": name, "units": units, "axis": axis_name,
                    "actual_range": np.array([low, high])}

        def values(long_name: str, units: str, grid: np.ndarray) -> Tuple[Tuple[str, str], np.ndarray, dict]:
            attrs = {"long_name": long_name, "units": units, "grid_mapping": "crs"}
            if not np.all(np.isnan(grid)):
                attrs["actual_range"] = np.array([np.nanmin(grid), np.nanmax(grid)])
            return (("lat", "lon"), grid, attrs)

        crs = {"grid_mapping_name": "latitude_longitude", "longitude_of_prime_meridian": 0.0,
               "semi_major_axis": 6378137.0, "inverse_flattening": 298.257223563,
               "crs_wkt": _core.RESULT_GRID_WKT, "spatial_ref": _core.RESULT_GRID_WKT}
        dataset = xr.Dataset(
            {"density": values(_core.RESULT_GRID_DENSITY_LONG_NAME, _core.RESULT_GRID_UNITS, density),
             "volume": values("volume of the counted layers", "m3", volume),
             "mass": values(_core.MASS_LONG_NAME, "kg", mass),
             "load": values(_core.LOAD_LONG_NAME, "kg m-2", load),
             "layer_volume": (("layer", "lat", "lon"), layer_volume,
                              {"long_name": _core.LAYER_VOLUME_LONG_NAME, "units": "m3", "grid_mapping": "crs"}),
             "crs": ((), np.int32(0), crs)},
            coords={"layer": ("layer", list(LAYERS), {"long_name": _core.LAYER_LONG_NAME}),
                    "lon": ("lon", lon, axis("longitude", "degrees_east", "X", *lon_range)),
                    "lat": ("lat", lat, axis("latitude", "degrees_north", "Y", *lat_range))},
            attrs={"Conventions": _core.RESULT_GRID_CONVENTIONS, "title": _core.result_grid_title(size),
                   "history": f"crustdens.run(type={self.type!r})", "node_offset": np.int32(1)})
        for name in ("density", "volume", "mass", "load", "layer_volume"):
            dataset[name].encoding["_FillValue"] = np.nan
        return dataset

    def to_layers(self) -> Any:
        """The written cells' counted layers as stacked spherical shells, the bodies (tesseroids) a
        gravity code models a column by: an xarray Dataset with `bottom` and `top` (m above the
        sphere of radius 6371001 m: radius = 6371001 + height) and `density` (kg/m3) of dimensions
        (layer, latitude, longitude) on the global grid of the run's cells (NaN where no cell was
        written), `longitude`/`latitude` the cell centres (each shell spans the centre plus and
        minus cell_size / 2) and `layer` the names of the counted layers, from the top. The same
        Dataset as the file of `crustdens run --layers-output`.

        A layer the model's boundaries bound keeps them; where the grid sets a layer's top (with
        upper="grid"), the top is solved so that the shell holds the layer's computed volume:
        (R + top)^3 = (R + bottom)^3 + 3 V / (dlon (sin lat_N - sin lat_S)). Layers touch without
        gap or overlap. The shells of the model's own boundaries hold slightly more than the run's
        volumes (two flat triangles a cell: 1.3e-4 less for 1-degree cells, 5e-4 for 2-degree)."""
        import xarray as xr

        size = self.cell_size
        counted = [LAYERS.index(name) for name in self.layers]

        def grid(values: np.ndarray) -> Tuple[float, np.ndarray]:
            return _core.cell_grid(self.lon, self.lat, np.ascontiguousarray(values, dtype=np.float64), size)

        west, _ = grid(self.density)
        fields = {"bottom": [grid(self._layer_bounds[:, k, 0])[1] for k in counted],
                  "top": [grid(self._layer_bounds[:, k, 1])[1] for k in counted],
                  "density": [grid(self._layer_density[:, k])[1] for k in counted]}
        rows, columns = fields["top"][0].shape
        lon = west + 0.5 * size + np.arange(columns) * size
        lat = -90.0 + 0.5 * size + np.arange(rows) * size

        def axis(name: str, units: str, axis_name: str) -> dict:
            return {"long_name": name, "standard_name": name, "units": units, "axis": axis_name}

        texts = {"bottom": (_core.LAYER_BOTTOM_LONG_NAME, "m"), "top": (_core.LAYER_TOP_LONG_NAME, "m"),
                 "density": (_core.LAYER_DENSITY_LONG_NAME, "kg m-3")}
        variables = {}
        for name, (long_name, units) in texts.items():
            attrs = {"long_name": long_name, "units": units}
            if name != "density":
                attrs["positive"] = "up"
            variables[name] = (("layer", "latitude", "longitude"), np.stack(fields[name]), attrs)
        dataset = xr.Dataset(
            variables,
            coords={"layer": ("layer", [LAYERS[k] for k in counted], {"long_name": _core.LAYER_LONG_NAME}),
                    "latitude": ("latitude", lat, axis("latitude", "degrees_north", "Y")),
                    "longitude": ("longitude", lon, axis("longitude", "degrees_east", "X"))},
            attrs={"Conventions": _core.RESULT_GRID_CONVENTIONS, "title": _core.LAYERS_TITLE,
                   "history": f"crustdens.run(type={self.type!r}).to_layers()", "comment": _core.LAYERS_COMMENT,
                   "sphere_radius": _core.EARTH_RADIUS, "cell_size": float(size)})
        for name in texts:
            dataset[name].encoding["_FillValue"] = np.nan
        return dataset


PathLike = Union[str, "os.PathLike[str]"]


def run(boundaries: Any, densities: Any, grid: Any = None, type: str = "topo", upper: str = "grid",
        layers: Union[None, str, Iterable[str]] = None, decimal_separator: str = ".",
        threads: Optional[int] = None, progress: Optional[Callable[[float], Any]] = None,
        output: Optional[PathLike] = None, cell_size: Union[None, float, str] = None,
        column: str = "model", region: Union[None, str, Sequence[float]] = None) -> Result:
    """Computes the density of every cell, as `crustdens run` does.

    boundaries, densities: paths of the two input files, or arrays of shape (N, 12) (lon, lat,
        ten boundary heights in metres) and (N, 11) (lon, lat, nine densities), row i of both
        describing one cell. A row holding NaN or a masked entry (numpy.ma) is skipped and counted
        (pairs_skipped), the first of each array named in a RunWarning; booleans are refused.
    grid: the elevation grid, the upper boundary with upper="grid": a path (any format the
        command line reads), a tuple (values, x, y) with values of shape (len(y), len(x)) and
        equally spaced 1-D coordinates of the nodes (ascending or descending), or an object with
        .values and x/y, lon/lat or longitude/latitude coordinates, such as an xarray DataArray
        (coordinates of other names are found by their CF attributes: units degrees_east and
        degrees_north, standard_name longitude and latitude, or axis X and Y).
        Nodes are held as 32-bit floats; NaN is a blank node.
    type: "topo" or "crust"; upper: "grid" or "water" (the model's bottom of the water).
    layers: names from LAYERS (a list or a comma-separated text), at least one; default all but
        water and ice.
    decimal_separator: of the numbers in the input files.
    threads: threads for the cells; default all cores.
    progress: called with the fraction of the run done, increasing, ending at 1 (with a grid, nearly
        all of the run is its one pass over the grid's rows).
    output: also write the output file of `crustdens run` there; by default none is written.
    cell_size: the size of the model's cells in degrees (360 and 180 whole multiples of it), a
        number or a text such as "1/12"; by default the model's own, read from its centres (the
        smallest distance between distinct centres, when its lattice holds every centre; else 1).
    column: with upper="grid", "model" (the grid replaces the column from its surface down to the
        bottom of the upper sediments; every deeper layer keeps its own top) or "surface" (the
        grid's surface is the top of every layer: each keeps its part below it, the uppermost
        present one takes the relief above it too, the ice counts as ice when switched on).
    region: keep only the cells whose centres lie in (west, east, south, north) degrees, edges
        included (west > east runs across the dateline; 170, 190 is the same as 170, -170), or in
        the grid's extent ("grid"); a text "W/E/S/N" is read as --region reads it. The others are
        counted in cells_outside_region. Default: every cell.

    Raises RunError when the run ends early (the message says why), ValueError or TypeError
    naming the argument that is wrong, KeyboardInterrupt when Ctrl-C cancelled the run.
    """
    records_as_files = _is_path(boundaries) and _is_path(densities)
    if records_as_files:
        boundaries, densities = os.fspath(boundaries), os.fspath(densities)
    elif _is_path(boundaries) or _is_path(densities):
        raise TypeError("densities: boundaries and densities must both be paths or both be arrays")
    else:
        boundaries = _records(boundaries, "boundaries", 12)
        densities = _records(densities, "densities", 11)
        if boundaries.shape[0] != densities.shape[0]:
            raise ValueError(f"densities: {densities.shape[0]} rows for the {boundaries.shape[0]} rows of "
                             "boundaries; the two must be aligned")
    type = _choice(type, "type", ("topo", "crust"))
    upper = _choice(upper, "upper", ("grid", "water"))
    column = _choice(column, "column", ("model", "surface"))
    if upper == "grid" and grid is None:
        raise ValueError("grid: an elevation grid is required with upper='grid' (or give upper='water')")
    said = []  # warnings before the run, in the words of this front end
    if upper == "water" and grid is not None:
        # As the command line and the window do: said, and the run goes ahead without it.
        said.append(f"grid: the grid is not used with upper='water': {_core.GRID_UNUSED_WITH_WATER}")
        grid = None
    if decimal_separator not in (".", ","):
        raise ValueError("decimal_separator: must be '.' or ','")
    if decimal_separator != "." and not records_as_files:
        raise ValueError("decimal_separator: applies to input files only, not to arrays")
    threads = _threads(threads)
    if cell_size is not None and (isinstance(cell_size, bool) or
                                  not isinstance(cell_size, (int, float, str, np.integer, np.floating))):
        raise TypeError("cell_size: must be a number of degrees, a text such as '1/12', or None")
    if cell_size is not None and not isinstance(cell_size, str):
        cell_size = float(cell_size)
    if progress is not None and not callable(progress):
        raise TypeError("progress: must be callable with the fraction done, or None")
    if output is not None:
        if not _is_path(output):
            raise TypeError("output: must be a path or None")
        output = os.fspath(output)
        if not output:
            raise ValueError("output: must not be empty")

    flags = _layer_flags(layers)
    if layers is not None:
        unused, why = _core.switches_without_effect(flags, type, upper, column)
        if unused:
            said.append(f"layers: {','.join(unused)} {'has' if len(unused) == 1 else 'have'} no effect with "
                        f"type={type!r}, upper={upper!r} ({why})")
    out = _core.run(boundaries, densities, _grid_argument(grid), type, upper, flags,
                    decimal_separator, int(threads), progress, output or "", cell_size, column,
                    _region_text(region))
    out["messages"] = said + list(out["messages"])
    if out["outcome"] != "completed":
        message = out["message"] or ("run cancelled" if out["outcome"] == "cancelled" else "run ended early")
        raise RunError(message, out["messages"])
    # Every warning of the run, in the core's words, as the command line prints them.
    for text in out["messages"]:
        warnings.warn(text, RunWarning, stacklevel=2)
    return Result(**{key: out[key] for key in _SUMMARY_KEYS}, output=output, type=type, lon=out["lon"],
                  lat=out["lat"], bottom_of_water=out["bottom_of_water"], density=out["density"],
                  volume=out["volume"], layer_volume=out["layer_volume"], mass=out["mass"], load=out["load"],
                  row=out["row"], messages=tuple(out["messages"]), _shapes=out["shapes"],
                  _layer_bounds=out["layer_bounds"], _layer_density=out["layer_density"],
                  _model_rows=int(out["model_rows"]))


def _region_text(region: Any) -> str:
    """The region as the command line's --region takes it; empty for every cell."""
    if region is None:
        return ""
    if isinstance(region, str):
        return region  # "grid" or "W/E/S/N", read as --region reads it
    try:
        limits = [float(value) for value in region]
    except (TypeError, ValueError):
        raise TypeError("region: must be (west, east, south, north) in degrees, 'grid' or None") from None
    if len(limits) != 4:
        raise ValueError(f"region: expected (west, east, south, north), got {len(limits)} numbers")
    return "/".join(repr(value) for value in limits)


def grid_info(path: PathLike) -> dict:
    """Loads an elevation grid as a run does and returns what `crustdens grid-info --json`
    prints: format, nx, ny, xmin, xmax, ymin, ymax, dx, dy, zmin, zmax, zmean, zstddev (the
    sample standard deviation, n - 1), blank_count; zmin to zstddev are None when no node is
    valid. A netCDF variable is named as "FILE?NAME" or 'NETCDF:"FILE":NAME'. Raises RunError when
    no reader takes the file or it is damaged."""
    if not _is_path(path):
        raise TypeError("path: must be a path")
    info, messages = _core.grid_info(os.fspath(path))
    if info is None:
        raise RunError("\n".join(messages), messages)
    return info


def import_crust1(bnds: PathLike, rho: PathLike, *, bottom_depth: Optional[float] = None,
                  bottom_thickness: Optional[float] = None) -> Tuple[np.ndarray, np.ndarray]:
    """Converts the CRUST1.0 files (crust1.bnds: layer tops in km, crust1.rho) into the arrays
    run() takes: boundaries (64800, 12) in metres and densities (64800, 11), cell centre in
    front, with the same numbers as the files of `crustdens import-crust1`. The layer under the
    Moho ends at bottom_depth metres below sea level, or bottom_thickness metres below each
    cell's Moho (give exactly one). Raises RunError when the files are not CRUST1.0 files."""
    for value, name in ((bnds, "bnds"), (rho, "rho")):
        if not _is_path(value):
            raise TypeError(f"{name}: must be a path")
    if (bottom_depth is None) == (bottom_thickness is None):
        raise ValueError("bottom_depth: give either bottom_depth or bottom_thickness")
    depth = _number(bottom_depth, "bottom_depth")
    thickness = _number(bottom_thickness, "bottom_thickness")
    boundaries, densities, messages = _core.import_crust1(os.fspath(bnds), os.fspath(rho), depth, thickness)
    if boundaries is None:
        raise RunError("\n".join(messages), messages)
    return boundaries, densities


def _threads(threads: Any) -> int:
    if threads is None:
        return 0
    if isinstance(threads, bool) or not isinstance(threads, (int, np.integer)):
        raise TypeError("threads: must be a whole number or None")
    if not 0 <= threads <= _core.MAX_THREADS:
        raise ValueError(f"threads: must be 1 to {_core.MAX_THREADS} (0 or None: all cores)")
    return int(threads)


def _ensemble_densities(result: Result, densities: Any, decimal_separator: str) -> Tuple[np.ndarray, bool]:
    """(models, cells, 9) densities for the result's cells, and whether a stack was given."""
    cells = len(result.lon)
    if _is_path(densities):
        if decimal_separator not in (".", ","):
            raise ValueError("decimal_separator: must be '.' or ','")
        records, skipped = _core.read_densities(os.fspath(densities), decimal_separator)
        if records is None:
            raise RunError(skipped, [skipped])
        return _densities_at_cells(result, records, os.fspath(densities))[np.newaxis], False
    rho = _numbers_or_nan(densities, "densities", "a path or an array")
    rows = result._model_rows
    if rho.ndim in (2, 3) and rho.shape[-2:] == (rows, len(LAYERS)) and rows != cells:
        rho = rho[..., result.row, :]  # the densities of the model's rows at the written cells
    if rho.ndim not in (2, 3) or rho.shape[-2:] != (cells, len(LAYERS)):
        raise ValueError(f"densities: expected shape ({cells}, {len(LAYERS)}) or (models, {cells}, "
                         f"{len(LAYERS)}) for the {cells} cells of the result, or ({rows}, {len(LAYERS)}) "
                         f"for the {rows} rows of the model, got {rho.shape}")
    stacked = rho.ndim == 3
    return np.ascontiguousarray(rho if stacked else rho[np.newaxis]), stacked


def _densities_at_cells(result: Result, records: np.ndarray, path: str) -> np.ndarray:
    """The densities of the file's record at each cell's centre. A run reads a model with two lines
    for one cell as two cells; so here the k-th cell of the result at a centre takes the k-th line
    at that centre, unless the counts differ and the lines disagree, which leaves no way to know
    which line a cell is."""
    rows_of: dict = {}
    for row, (lon, lat) in enumerate(records[:, :2].tolist()):
        rows_of.setdefault((lon, lat), []).append(row)
    cells_at: dict = {}
    for centre in zip(result.lon.tolist(), result.lat.tolist()):
        cells_at[centre] = cells_at.get(centre, 0) + 1
    rows = np.empty(len(result.lon), dtype=np.intp)
    taken: dict = {}
    for i, centre in enumerate(zip(result.lon.tolist(), result.lat.tolist())):
        lines = rows_of.get(centre)
        if lines is None:
            raise ValueError(f"densities: {path} has no line for the cell at lon {centre[0]}, lat {centre[1]}")
        if len(lines) != cells_at[centre] and np.any(records[lines, 2:] != records[lines[0], 2:]):
            raise ValueError(f"densities: {path} has {len(lines)} lines with different densities for the cell at "
                             f"lon {centre[0]}, lat {centre[1]}, which this result holds {cells_at[centre]} "
                             "time(s): which line is which cell cannot be told")
        k = taken.get(centre, 0)
        taken[centre] = k + 1
        rows[i] = lines[min(k, len(lines) - 1)]
    return np.ascontiguousarray(records[rows, 2:])


def _is_path(value: Any) -> bool:
    return isinstance(value, (str, os.PathLike))


def _number(value: Any, name: str) -> Optional[float]:
    if value is None:
        return None
    if isinstance(value, bool) or not isinstance(value, (int, float, np.integer, np.floating)):
        raise TypeError(f"{name}: must be a number of metres")
    if not np.isfinite(value):
        raise ValueError(f"{name}: must be a finite number of metres")
    return float(value)


def _choice(value: Any, name: str, allowed: Tuple[str, ...]) -> str:
    if value not in allowed:
        raise ValueError(f"{name}: expected one of {', '.join(map(repr, allowed))}, got {value!r}")
    return value


def _real_numbers(value: Any, name: str, what: str = "an array of numbers") -> np.ndarray:
    """value as an array of real numbers. Complex numbers, texts and other objects are refused, not
    cast: a cast would drop imaginary parts, or read texts of digits as numbers, without a word."""
    try:
        array = np.asarray(value)
    except (TypeError, ValueError) as error:
        raise TypeError(f"{name}: expected {what} ({error})") from None
    if array.dtype.kind not in "biuf":
        raise TypeError(f"{name}: expected {what} of real numbers, got {array.dtype.name} values")
    return array


def _numbers_or_nan(value: Any, name: str, what: str) -> np.ndarray:
    """value as float64, a masked entry (numpy.ma) as NaN, which a run skips and counts as it skips a
    row holding NaN; booleans are refused: True and False are no heights or densities."""
    masked = np.ma.isMaskedArray(value)
    array = _real_numbers(value.data if masked else value, name, what)
    if array.dtype.kind == "b":
        raise TypeError(f"{name}: expected {what} of numbers, got bool values")
    if masked:
        return np.ma.filled(np.ma.asarray(value).astype(np.float64), np.nan)
    return array.astype(np.float64, copy=False)


def _native_crust1_hint(shape: Tuple[int, ...]) -> str:
    """The words for an array in CRUST1.0's own layout, (64800, 9) or (64800, 8); empty otherwise."""
    if len(shape) != 2 or shape[0] != _core.NATIVE_CRUST1_LINES or not _core.native_crust1_fields(shape[1]):
        return ""
    return (f": that is the CRUST1.0 model's own layout (a row per 1 x 1 degree cell, no coordinates), which "
            "run() does not take; convert the model's files first with crustdens.import_crust1('crust1.bnds', "
            "'crust1.rho', bottom_thickness=10000), which returns both arrays, or on the command line: "
            + _core.import_crust1_command("crust1.bnds", "crust1.rho"))


def _records(value: Any, name: str, columns: int) -> np.ndarray:
    rows = _numbers_or_nan(value, name, "a path or an array")
    if rows.ndim != 2 or rows.shape[1] != columns:
        raise ValueError(f"{name}: expected an array of shape (N, {columns}), got shape {rows.shape}"
                         + _native_crust1_hint(rows.shape))
    return np.ascontiguousarray(rows)


def _layer_flags(layers: Union[None, str, Iterable[str]]) -> list:
    if layers is None:
        names = list(_DEFAULT_LAYERS)
    elif isinstance(layers, str):
        names = [name.strip() for name in layers.split(",") if name.strip()]
    else:
        try:
            names = list(layers)
        except TypeError:
            raise TypeError("layers: expected layer names (a list or a comma-separated text)") from None
    if not names:
        raise ValueError(f"layers: {_core.EMPTY_LAYERS_REASON}")
    unknown = [name for name in names if name not in LAYERS]
    if unknown:
        raise ValueError(f"layers: unknown layer {unknown[0]!r} (known: {', '.join(LAYERS)})")
    return [name in names for name in LAYERS]


def _node_values(values: Any) -> np.ndarray:
    if np.ma.isMaskedArray(values):
        _real_numbers(values.data, "grid", "values")
        return np.ma.filled(values.astype(np.float64), np.nan)
    return _real_numbers(values, "grid", "values")


def _coordinate(values: Any) -> np.ndarray:
    return _real_numbers(getattr(values, "values", values), "grid", "coordinates")


def _grid_argument(grid: Any) -> Any:
    """None, a path, or (values, x, y) with values of shape (len(y), len(x))."""
    if grid is None:
        return None
    if _is_path(grid):
        return os.fspath(grid)
    if isinstance(grid, tuple):
        if len(grid) != 3:
            raise ValueError("grid: expected a tuple (values, x, y)")
        values, x, y = grid
        return (_node_values(values), _coordinate(x), _coordinate(y))
    if not hasattr(grid, "values"):
        raise TypeError("grid: expected a path, a tuple (values, x, y) or an object with .values and "
                        "coordinates (such as an xarray DataArray)")
    x, y, x_name, y_name = grid_axes(grid)
    values = _node_values(grid.values)
    # A grid stored with x as its first dimension is laid out by its dimension names.
    dims = tuple(getattr(grid, "dims", ()))
    x_dims = tuple(getattr(x, "dims", (x_name,)))
    y_dims = tuple(getattr(y, "dims", (y_name,)))
    if len(dims) == 2 and len(x_dims) == 1 and len(y_dims) == 1 and dims == (x_dims[0], y_dims[0]):
        values = values.T
    return (values, _coordinate(x), _coordinate(y))
