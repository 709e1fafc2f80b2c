# Type hints of the crustdens package.
import os
from typing import Any, Callable, Iterable, List, Optional, Sequence, Tuple, TypedDict, Union

import numpy as np
import numpy.typing as npt

__version__: str
LAYERS: Tuple[str, ...]

PathLike = Union[str, os.PathLike[str]]
# A path, a tuple (values, x, y), or an object with .values and coordinates (an xarray DataArray).
GridLike = Union[PathLike, Tuple[npt.ArrayLike, npt.ArrayLike, npt.ArrayLike], Any]

class RunError(RuntimeError):
    message: str
    messages: list[str]
    def __init__(self, message: str, messages: Sequence[str] = ...) -> None: ...

class RunWarning(RuntimeWarning): ...

class Result:
    weighted_density: Optional[float]
    average_density: Optional[float]
    cells_written: int
    total_volume_m3: float
    total_mass: float
    pairs_skipped: int
    cells_outside_grid: int
    cells_not_finite: int
    cell_size: float
    layers: List[str]
    column: str
    layers_inverted: int
    cells_ice_as_rock: int
    cells_outside_region: int
    output: Optional[str]
    type: str
    lon: npt.NDArray[np.float64]
    lat: npt.NDArray[np.float64]
    bottom_of_water: npt.NDArray[np.float64]
    density: npt.NDArray[np.float64]
    volume: npt.NDArray[np.float64]
    layer_volume: npt.NDArray[np.float64]
    mass: npt.NDArray[np.float64]
    load: npt.NDArray[np.float64]
    row: npt.NDArray[np.int64]
    messages: Tuple[str, ...]
    def to_xarray(self, extent: str = ...) -> Any: ...
    def to_layers(self) -> Any: ...
    def reweigh(self, densities: Union[PathLike, npt.NDArray[np.float64]], threads: Optional[int] = ...,
                decimal_separator: str = ...) -> Union["Result", List["Result"]]: ...

class GridInfo(TypedDict):
    format: str
    nx: int
    ny: int
    xmin: float
    xmax: float
    ymin: float
    ymax: float
    dx: float
    dy: float
    zmin: float
    zmax: float
    zmean: float
    zstddev: float
    blank_count: int

def run(
    boundaries: Union[PathLike, npt.ArrayLike],
    densities: Union[PathLike, npt.ArrayLike],
    grid: Optional[GridLike] = ...,
    type: str = ...,
    upper: str = ...,
    layers: Union[None, str, Iterable[str]] = ...,
    decimal_separator: str = ...,
    threads: Optional[int] = ...,
    progress: Optional[Callable[[float], Any]] = ...,
    output: Optional[PathLike] = ...,
    cell_size: Union[None, float, str] = ...,
    column: str = ...,
    region: Union[None, str, Sequence[float]] = ...,
) -> Result: ...
def grid_info(path: PathLike) -> GridInfo: ...
def import_crust1(
    bnds: PathLike,
    rho: PathLike,
    *,
    bottom_depth: Optional[float] = ...,
    bottom_thickness: Optional[float] = ...,
) -> Tuple[npt.NDArray[np.float64], npt.NDArray[np.float64]]: ...
