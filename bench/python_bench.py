"""The Python module against the batch and the engine, side by side in one
run, and on Dask LocalClusters of 1, 2 and 4 worker processes. Run by
bench/python_bench.sh, which builds the project and makes the houses.

usage: python_bench.py BUILD_DIR HOUSES_CSV [RUNS]
"""
import json
import os
import statistics
import subprocess
import sys
import time

BUILD = os.path.abspath(sys.argv[1])
HOUSES = sys.argv[2]
RUNS = int(sys.argv[3]) if len(sys.argv) > 3 else 3
DASK_ROWS = 8_000_000
DASK_PARTITIONS = 32

sys.path.insert(0, os.path.join(BUILD, "python"))
import numpy as np  # noqa: E402
import pandas as pd  # noqa: E402

import thermopt  # noqa: E402


def median_seconds(work, runs=RUNS):
    times = []
    for _ in range(runs):
        start = time.perf_counter()
        work()
        times.append(time.perf_counter() - start)
    return statistics.median(times)


def batch_seconds():
    program = os.path.join(BUILD, "thermopt")

    def run():
        subprocess.run([program, "--batch", HOUSES], stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL)
    return median_seconds(run)


def engine_rate():
    bench = os.path.join(BUILD, "bench", "engine_bench")
    if not os.path.exists(bench):
        return None
    out = subprocess.run(
        [bench, "--benchmark_filter=audit_varied", "--benchmark_format=json",
         "--benchmark_min_time=1"],
        stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, check=True,
    ).stdout
    return json.loads(out)["benchmarks"][0]["items_per_second"]


MEMORY_CHILD = r"""
import resource, sys
sys.path.insert(0, sys.argv[1])
import numpy as np, pandas as pd, thermopt
frame = pd.read_csv(sys.argv[2])
def rss_kb(field):
    for line in open("/proc/self/status"):
        if line.startswith(field):
            return int(line.split()[1])
before = rss_kb("VmRSS:")
with open("/proc/self/clear_refs", "w") as f:
    f.write("5")  # the peak from here on
result = thermopt.audit_frame(frame, threads=1)
peak = rss_kb("VmHWM:")
input_kb = frame.memory_usage(index=True, deep=True).sum() // 1024
# the output's own: its arrays, and the texts of its errors (its ids are the
# input's strings, shared, and every row without errors holds the same "")
texts = {id(e): sys.getsizeof(e) for e in result["errors"]}
output_kb = (result.memory_usage(index=True, deep=False).sum() + sum(texts.values())) // 1024
print(before, peak, input_kb, output_kb)
"""


def memory():
    out = subprocess.run(
        [sys.executable, "-c", MEMORY_CHILD, os.path.join(BUILD, "python"), HOUSES],
        stdout=subprocess.PIPE, check=True,
    ).stdout.split()
    return [int(v) for v in out]


def make_houses(rows, seed):
    """A partition of varied houses, every answer within its range."""
    rng = np.random.default_rng(seed)
    frame = {}
    for a in thermopt.answers:
        if a.field == "story_height":
            frame[a.field] = rng.integers(2, 9, rows) / 2
        else:
            frame[a.field] = rng.integers(a.lower, a.upper + 1, rows).astype("float64")
    frame["unheated_rooms"] = rng.integers(0, 3, rows).astype("float64")
    frame["square_feet"] = rng.integers(800, 4800, rows).astype("float64")
    return pd.DataFrame(frame)


def dask_seconds(workers):
    import dask.dataframe as dd
    import distributed

    import thermopt.dask

    os.environ["PYTHONPATH"] = os.path.join(BUILD, "python")
    with distributed.LocalCluster(
        n_workers=workers, threads_per_worker=1, processes=True, host="127.0.0.1",
        dashboard_address=None, memory_limit=0,
    ) as cluster, distributed.Client(cluster) as client:
        size = DASK_ROWS // DASK_PARTITIONS
        # the houses made on the workers and kept there, so that neither
        # reading nor sending them is timed
        houses = dd.from_map(make_houses, [size] * DASK_PARTITIONS, range(DASK_PARTITIONS),
                             meta=make_houses(0, 0)).persist()
        distributed.wait(houses)
        times = []
        for _ in range(RUNS):
            start = time.perf_counter()
            result = thermopt.dask.audit_frame(houses).persist()
            distributed.wait(result)
            times.append(time.perf_counter() - start)
            assert len(result) == DASK_ROWS
            del result
        client.cancel(houses)
        return statistics.median(times)


def main():
    import dask
    import distributed

    frame = pd.read_csv(HOUSES)
    rows = len(frame)
    t_read = median_seconds(lambda: pd.read_csv(HOUSES), 1)
    t_frame = median_seconds(lambda: thermopt.audit_frame(frame, threads=1))
    result = thermopt.audit_frame(frame, threads=1)
    t_write = median_seconds(lambda: result.to_csv(os.devnull, index=False), 1)
    t_batch = batch_seconds()
    engine = engine_rate()
    before, peak, input_kb, output_kb = memory()

    print(f"Python module benchmark, {time.strftime('%Y-%m-%d', time.gmtime())}, "
          f"{os.uname().machine}, {os.cpu_count()} cores, median of {RUNS} runs")
    print(f"Python {sys.version.split()[0]}, numpy {np.__version__}, pandas {pd.__version__}, "
          f"dask {dask.__version__}, distributed {distributed.__version__}")
    print(f"{rows} houses (bench/make_houses.sh), one core")
    print(f"{'':44} {'seconds':>10} {'houses/s':>12} {'vs batch':>9}")
    line = "{:44} {:>10.3f} {:>12,.0f} {:>8.1f}x"
    print(line.format("audit_frame", t_frame, rows / t_frame, t_batch / t_frame))
    print(line.format("thermopt --batch, CSV to CSV", t_batch, rows / t_batch, 1.0))
    if engine:
        print("{:44} {:>10.3f} {:>12,.0f} {:>8.1f}x".format(
            "engine alone (engine_bench audit_varied)", rows / engine, engine,
            t_batch * engine / rows))
    t_all = t_read + t_frame + t_write
    print(line.format("read_csv + audit_frame + to_csv", t_all, rows / t_all, t_batch / t_all))
    print()
    print(f"audit_frame memory, KB: input frame {input_kb:,}, output frame {output_kb:,}; "
          f"resident before {before:,}, peak during {peak:,}")
    print(f"  peak - before - output frame = {peak - before - output_kb:,} KB")
    print()
    print(f"Dask LocalCluster, {DASK_ROWS:,} houses in memory in {DASK_PARTITIONS} partitions, "
          "one thread a worker process")
    base = None
    for workers in (1, 2, 4):
        t = dask_seconds(workers)
        base = base or t
        print(f"  {workers} worker{'s' if workers > 1 else ' '}  {t:8.3f} s  "
              f"{DASK_ROWS / t:>12,.0f} houses/s  speed-up {base / t:.2f}x")


if __name__ == "__main__":
    main()
