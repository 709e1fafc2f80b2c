#!/usr/bin/env python3
"""Density ensembles over CRUST1.0 with the 20 arc-minute relief: one run of the Python module, then
Result.reweigh with MODELS density models (default 1000), side by side in one process.

    PYTHONPATH=build/python bench/reweigh-ensemble.py [--models N] [--repeats N] [--data DIR]

Prints the wall and processor time (all threads) of the run and of the reweighing (each the best
of --repeats), their ratios, and the peak memory the reweighing added (the Results it returns; the
stack of densities is made before). Also checks the first model against a fresh run of its
densities (1e-12 relative). On a machine others share, the processor times are the steadier figure.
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
    run_wall, run_cpu = [], []
    for _ in range(args.repeats):
        start, start_cpu = time.perf_counter(), time.process_time()
        base = crustdens.run(bnds, rho, grid=grid, type=args.type)
        run_wall.append(time.perf_counter() - start)
        run_cpu.append(time.process_time() - start_cpu)
    cells = base.cells_written
    row_of = {(lon, lat): row for row, (lon, lat) in enumerate(rho[:, :2].tolist())}
    rows = np.array([row_of[c] for c in zip(base.lon.tolist(), base.lat.tolist())])
    generator = np.random.default_rng(1)
    # Filled model by model: the stack alone is models x cells x 9 doubles (4.7 GB for 1000 global models).
    models = np.empty((args.models, cells, 9))
    for model in models:
        np.multiply(rho[rows, 2:], generator.uniform(0.9, 1.1, size=(cells, 9)), out=model)
    before = peak_rss_mb()

    reweigh_wall, reweigh_cpu = [], []
    for _ in range(args.repeats):
        results = None  # the Results of the last call go before the next is made
        start, start_cpu = time.perf_counter(), time.process_time()
        results = base.reweigh(models)
        reweigh_wall.append(time.perf_counter() - start)
        reweigh_cpu.append(time.process_time() - start_cpu)
    added = peak_rss_mb() - before
    reweigh_wall, reweigh_cpu = min(reweigh_wall), min(reweigh_cpu)

    first = rho.copy()
    first[rows, 2:] = models[0]
    fresh = crustdens.run(bnds[rows], first[rows], grid=grid, type=args.type)
    np.testing.assert_allclose(results[0].density, fresh.density, rtol=1e-12, atol=0)
    assert abs(results[0].weighted_density - fresh.weighted_density) <= 1e-12 * fresh.weighted_density

    wall, cpu = min(run_wall), min(run_cpu)
    print(f"{args.type} run, CRUST1.0 with the 20' relief ({cells} cells): wall {wall:.2f} s, processor {cpu:.2f} s "
          f"(best of {args.repeats})")
    print(f"reweigh, {args.models} models (best of {args.repeats}): wall {reweigh_wall:.2f} s = {reweigh_wall / wall:.2f} x one run, "
          f"processor {reweigh_cpu:.2f} s = {reweigh_cpu / cpu:.2f} x one run")
    print(f"memory added by the reweighing: {added:.0f} MB (stack of densities: {models.nbytes / 2**20:.0f} MB)")
    print("first model against a fresh run: equal to 1e-12")


if __name__ == "__main__":
    main()
