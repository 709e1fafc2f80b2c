#!/usr/bin/env python3
"""Density ensembles over CRUST1.0 with the 20 arc-minute relief: one run of the Python module, then
Result.reweigh with MODELS density models (default 1000), side by side in one process.

    PYTHONPATH=build/python bench/reweigh-ensemble.py [--models N] [--repeats N] [--data DIR]

Prints the wall time of the run (best of --repeats), of the reweighing, their ratio, and the peak
memory the reweighing added (the densities of the stack and the Results it returns). Also checks the
first model against a fresh run of its densities (1e-12 relative).
"""
import argparse
import resource
import time
from pathlib import Path

import numpy as np

import crustdens


def peak_rss_mb():
    return resource.getrusage(resource.RUSAGE_SELF).ru_maxrss / 1024.0


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--models", type=int, default=1000)
    parser.add_argument("--repeats", type=int, default=2)
    parser.add_argument("--type", default="crust", choices=("crust", "topo"))
    parser.add_argument("--data", type=Path, default=Path(__file__).resolve().parents[2] / "shared" / "data")
    args = parser.parse_args()

    bnds, rho = crustdens.import_crust1(args.data / "crust1.bnds", args.data / "crust1.rho", bottom_thickness=10000)
    grid = args.data / "derived" / "etopo20_pm180.nc"
    run_seconds = []
    for _ in range(args.repeats):
        start = time.perf_counter()
        base = crustdens.run(bnds, rho, grid=grid, type=args.type)
        run_seconds.append(time.perf_counter() - start)
    cells = base.cells_written
    row_of = {(lon, lat): row for row, (lon, lat) in enumerate(rho[:, :2].tolist())}
    rows = np.array([row_of[c] for c in zip(base.lon.tolist(), base.lat.tolist())])
    generator = np.random.default_rng(1)
    # Filled model by model: the stack alone is models x cells x 9 doubles (4.7 GB for 1000 global models).
    models = np.empty((args.models, cells, 9))
    for model in models:
        np.multiply(rho[rows, 2:], generator.uniform(0.9, 1.1, size=(cells, 9)), out=model)
    before = peak_rss_mb()

    start = time.perf_counter()
    results = base.reweigh(models)
    reweigh_seconds = time.perf_counter() - start
    added = peak_rss_mb() - before

    first = rho.copy()
    first[rows, 2:] = models[0]
    fresh = crustdens.run(bnds[rows], first[rows], grid=grid, type=args.type)
    np.testing.assert_allclose(results[0].density, fresh.density, rtol=1e-12, atol=0)
    assert abs(results[0].weighted_density - fresh.weighted_density) <= 1e-12 * fresh.weighted_density

    run = min(run_seconds)
    print(f"{args.type} run, CRUST1.0 with the 20' relief ({cells} cells): {run:.2f} s (best of {args.repeats})")
    print(f"reweigh, {args.models} models: {reweigh_seconds:.2f} s = {reweigh_seconds / run:.2f} x one run")
    print(f"memory added by the reweighing: {added:.0f} MB (stack of densities: {models.nbytes / 2**20:.0f} MB)")
    print("first model against a fresh run: equal to 1e-12")


if __name__ == "__main__":
    main()
