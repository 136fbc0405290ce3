"""Every core at work, side by side in one run: audit_frame on 1,000,000
houses with every core and with threads=1 (warm), its first call in a fresh
process against touch_baseline (the same output bytes written from as many
threads, nothing computed), each with the plan's columns and with the audit's
alone (plan=False), and thermopt --batch --ranges on 10,000 houses with every
core and with --jobs=1. Run by bench/ranges_bench.sh; "frame" as the last
argument runs the audit_frame part alone, "batch" the batch's part alone
(HOUSES_CSV is then not read). The batch's two runs take turns, each round
one of each, so that the machine's other work falls on both alike.

Memory a process frees goes back to the virtual machine's host a moment
later (free page reporting, after 2 s here), and a page had from the host
again costs many times one the guest still holds. So each first call and
each baseline starts after SETTLE seconds of idling, the frame read, the
freed memory given back: both meet the same fresh memory. Each call is
timed to its return; the frame it returns is freed after (about 25 ms for a
million houses, numpy and pandas giving back the arrays and the texts'
references), as the baseline frees its arrays after its time is taken.

usage: ranges_bench.py BUILD_DIR HOUSES_CSV SMALL_CSV [RUNS] [frame|batch]
"""
import os
import statistics
import subprocess
import sys
import time

BUILD = os.path.abspath(sys.argv[1])
HOUSES = sys.argv[2]
SMALL = sys.argv[3]
RUNS = int(sys.argv[4]) if len(sys.argv) > 4 else 3
FRAME_ONLY = len(sys.argv) > 5 and sys.argv[5] == "frame"
BATCH_ONLY = len(sys.argv) > 5 and sys.argv[5] == "batch"
CORES = len(os.sched_getaffinity(0))
SETTLE = 3.0

FIRST_CALL = r"""
import sys, time
sys.path.insert(0, sys.argv[1])
import pandas as pd, thermopt
frame = pd.read_csv(sys.argv[2])
time.sleep(float(sys.argv[5]))
start = time.perf_counter()
result = thermopt.audit_frame(frame, threads=int(sys.argv[3]), plan=sys.argv[4] == "plan")
print(time.perf_counter() - start)
"""


def median(work, runs=RUNS):
    """The median time of `work`'s calls; what a call returns is freed after
    its time is taken, as the caller would free it later."""
    times = []
    for _ in range(runs):
        start = time.perf_counter()
        result = work()
        times.append(time.perf_counter() - start)
        del result
    return statistics.median(times)


def first_call(threads, plan):
    out = subprocess.run(
        [sys.executable, "-c", FIRST_CALL, os.path.join(BUILD, "python"), HOUSES, str(threads),
         "plan" if plan else "audit", str(SETTLE)],
        stdout=subprocess.PIPE, check=True,
    ).stdout
    return float(out)


def baseline(rows, threads, plan, passed):
    time.sleep(SETTLE)
    out = subprocess.run(
        [os.path.join(BUILD, "bench", "touch_baseline"), str(rows), str(threads),
         "plan" if plan else "audit", str(passed)],
        stdout=subprocess.PIPE, check=True,
    ).stdout
    return float(out)


def batch_part():
    """--batch --ranges with every core and with --jobs=1, in turns: the
    medians of RUNS rounds, and the load average before and after; at the
    default 1,000 draws, and at 100, where reading and writing the rows weigh
    ten times as much against the draws."""
    small = sum(1 for _ in open(SMALL)) - 1
    for draws in (1000, 100):
        times = {CORES: [], 1: []}
        load_before = os.getloadavg()[0]
        for _ in range(RUNS):
            for jobs in times:
                start = time.perf_counter()
                subprocess.run(
                    [os.path.join(BUILD, "thermopt"), "--batch", SMALL, "--ranges",
                     f"--draws={draws}", f"--jobs={jobs}"],
                    stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                )
                times[jobs].append(time.perf_counter() - start)
        every, one = statistics.median(times[CORES]), statistics.median(times[1])
        print(f"--batch --ranges, {small} houses, {draws} draws: --jobs={CORES} {every:.2f} s, "
              f"--jobs=1 {one:.2f} s, {one / every:.2f}x (load average {load_before:.1f} "
              f"before, {os.getloadavg()[0]:.1f} after)")


def main():
    if BATCH_ONLY:
        batch_part()
        return
    sys.path.insert(0, os.path.join(BUILD, "python"))
    import pandas as pd

    import thermopt

    frame = pd.read_csv(HOUSES)
    rows = len(frame)
    print(f"{CORES} cores, {rows} houses")
    thermopt.audit_frame(frame)  # warm
    # the columns passed through, each a copy in the result (the id)
    known = {a.field for a in thermopt.answers} | {p.field for p in thermopt.price_items}
    passed = sum(1 for c in frame.columns if c not in known)
    for plan in (True, False):
        kind = "with the plan's columns" if plan else "the audit's columns alone (plan=False)"
        # warm again: the first calls and baselines before idled long enough
        # for this process's freed memory to go back to the host
        thermopt.audit_frame(frame, threads=CORES, plan=plan)
        every = median(lambda: thermopt.audit_frame(frame, threads=CORES, plan=plan))
        one = median(lambda: thermopt.audit_frame(frame, threads=1, plan=plan))
        print(f"audit_frame, {kind}")
        print(f"  warm, {CORES} threads: {every:.3f} s, {rows / every / 1e6:.2f} M houses/s")
        print(f"  warm, 1 thread:   {one:.3f} s, {rows / one / 1e6:.2f} M houses/s")
        print(f"  every core / one thread: {one / every:.2f}x")
        first = statistics.median([first_call(CORES, plan) for _ in range(RUNS)])
        floor = statistics.median([baseline(rows, CORES, plan, passed) for _ in range(RUNS)])
        print(f"  first call, {CORES} threads: {first:.3f} s; touch_baseline: {floor:.3f} s;"
              f" {first / floor:.2f}x")
    if FRAME_ONLY:
        return
    batch_part()


main()
