#!/usr/bin/env python3
"""Times whole runs of the program beside two ways to get the same output.

For each input shape it runs, interleaved, round after round (each round
starts one further down the list, so that no run always follows the same
one: a run's time depends a little on what ran before it):
  program   dupcap-sort
  other     a second build of dupcap-sort, with --other PATH
  baseline  dupcap_baseline: read, std::sort, keep three of each, write
  sort|awk  LC_ALL=C sort -n FILE | awk 'c[$1]++<3'
and prints the median wall times, each one's ratio to the baseline, and the
programs' peak memory, in MiB and per value stored, and each build's time
against its own on sorted input of the same count (/sorted). Every output must equal
the baseline's. Every shape has 10,000,000 values (1,000,000 with --quick);
sort|awk is left out with --no-sortawk.

--scaling adds a second table: random input at 10^6, 10^7 and 10^8 values,
the nanoseconds per value of the program, the baseline and the allocation
floor (dupcap_allocation_floor: the baseline plus one heap node made and
freed per stored value), and each one's peak bytes per stored value.
--chart PATH draws the tables measured into an SVG (with matplotlib, where
it is installed; the tables are printed either way).

    python3 bench/whole_run.py [--build build/default] [--rounds 5] [--quick] [--scale 1]
        [--only SHAPE,...] [--counts SHAPE=N,...] [--other PATH [--other-skip SHAPE,...]]
        [--scaling [--scaling-only] [--scaling-counts N,...] [--scaling-rounds 3]]
        [--chart docs/cost.svg]
"""
import argparse
import datetime
import filecmp
import os
import pathlib
import platform
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile
import threading
import time

SHAPES = ["random", "heavy-duplicates", "sorted", "reversed", "nearly-sorted", "scattered-swaps",
          "turned-segments", "turned-runs", "zigzag", "interleaved-three", "interleaved-eight",
          "interleaved-1000", "sawtooth", "gaps-ascending", "gaps-descending", "gaps-shuffled",
          "mostly-ascending", "strays-every-33", "stray-pairs", "ascending-far-pairs", "one-value"]
COUNT = 10_000_000
QUICK_COUNT = 1_000_000
SCALING_COUNTS = [1_000_000, 10_000_000, 100_000_000]
SORTAWK = "LC_ALL=C sort -n TamloInput1.txt | awk 'c[$1]++<3' > TamloOutput1.txt"
MIB = 1 << 20
CPU_TIME = False  # --cpu: user and system seconds (of the shell and its children, for sort|awk)


class TimedOut(Exception):
    pass


def timed(argv, cwd, timeout):
    """Wall seconds and peak resident bytes of one run. GNU time reports the
    peak: a child of this script would count the script's own pages too.
    A run past `timeout` seconds is killed with its whole process group."""
    peak_file = pathlib.Path(cwd) / "peak.txt"
    start = time.perf_counter()
    child = subprocess.Popen(["/usr/bin/time", "-f", "%U %S %M", "-o", str(peak_file)] + argv, cwd=cwd,
                             start_new_session=True)
    # A timer, not wait(timeout=), which polls and so rounds the times up.
    killer = threading.Timer(timeout, os.killpg, (child.pid, signal.SIGKILL))
    killer.start()
    status = child.wait()
    killer.cancel()
    if status == -signal.SIGKILL or status == 128 + signal.SIGKILL:
        raise TimedOut()
    elapsed = time.perf_counter() - start
    if status != 0:
        sys.exit(f"{argv[0]} in {cwd} exited with {status}")
    user, system, peak = peak_file.read_text().split()[-3:]
    return (float(user) + float(system) if CPU_TIME else elapsed), int(peak) * 1024


def count_lines(path):
    with open(path, "rb") as f:
        return sum(chunk.count(b"\n") for chunk in iter(lambda: f.read(1 << 20), b""))


def names(text):
    return set(text.split(",")) if text else set()


def measure(work, generate, shape, count, commands, rounds, timeout):
    """Runs `commands` (name -> argv) in interleaved rounds on one input.
    Returns the median seconds (None for a run of "other" past the timeout),
    the peak resident bytes and the values stored. The first command's
    output is the one the others must equal."""
    runs = {name: work / name for name in commands}
    source = work / f"{shape}-{count}.txt"
    subprocess.run([str(generate), shape, str(count), str(source)], check=True)
    try:
        for folder in runs.values():
            folder.mkdir(exist_ok=True)
            target = folder / "TamloInput1.txt"
            target.unlink(missing_ok=True)
            target.symlink_to(source)
        times = {name: [] for name in commands}
        peaks = {name: 0 for name in commands}
        timed_out = set()
        order = list(commands)
        for round_index in range(rounds):
            start = round_index % len(order)
            for name in order[start:] + order[:start]:
                if name in timed_out:
                    continue
                try:
                    seconds, rss = timed(commands[name], runs[name], timeout)
                except TimedOut:
                    if name != "other":
                        sys.exit(f"{shape}: {name} took more than {timeout} s")
                    timed_out.add(name)
                    continue
                times[name].append(seconds)
                peaks[name] = max(peaks[name], rss)
        checked = [name for name in commands if name not in timed_out]
        reference = runs["baseline"] / "TamloOutput1.txt"
        for name in checked:
            if not filecmp.cmp(reference, runs[name] / "TamloOutput1.txt", shallow=False):
                sys.exit(f"{shape}: the output of {name} differs from the baseline's")
        stored = max(count_lines(reference), 1)
    finally:
        source.unlink()
        for folder in runs.values():
            (folder / "TamloOutput1.txt").unlink(missing_ok=True)
    median = {name: statistics.median(values) if values else None for name, values in times.items()}
    return median, peaks, stored


def machine():
    model = platform.processor() or platform.machine()
    try:
        for line in pathlib.Path("/proc/cpuinfo").read_text().splitlines():
            if line.startswith("model name"):
                model = line.split(":", 1)[1].strip()
                break
    except OSError:
        pass
    return f"{model}, {os.cpu_count()} CPUs, {platform.system()} {platform.release()}"


def shape_table(args, rows):
    def cell(seconds, width):
        if seconds is None:
            return f"{'>' + format(args.timeout, 'g'):>{width}}"
        return f"{seconds:>{width}.3f}"

    def ratio(seconds, base, width):
        if seconds is None:
            return f"{'>' + format(args.timeout / base, '.0f') + 'x':>{width}}"
        return f"{seconds / base:>{width - 1}.2f}x"

    # Each build's time on sorted input of the same count, where it was run.
    sorted_runs = {count: median for shape, count, median, _, _ in rows if shape == "sorted"}

    def to_sorted(name, count, median, width):
        sorted_median = sorted_runs.get(count, {})
        if median.get(name) is None or sorted_median.get(name) is None:
            return f"{'-':>{width}}"
        return f"{median[name] / sorted_median[name]:>{width - 1}.2f}x"

    other = any("other" in median for _, _, median, _, _ in rows)
    head = f"{'input':<20}{'values':>10}{'program s':>10}{'baseline s':>11}{'sort|awk s':>11}"
    head += f"{'program/base':>13}{'sort|awk/base':>14}{'/sorted':>8}{'peak MiB':>9}{'bytes/stored':>13}"
    if other:
        head += f"{'other s':>9}{'other/base':>11}{'other/program':>14}{'/sorted':>8}{'other MiB':>10}"
        head += f"{'other B/st':>11}"
    print(head)
    for shape, count, median, peaks, stored in rows:
        base = median["baseline"]
        line = f"{shape:<20}{count:>10}{median['program']:>10.3f}{base:>11.3f}"
        if "sortawk" in median:
            line += f"{median['sortawk']:>11.3f}{median['program'] / base:>12.2f}x{median['sortawk'] / base:>13.2f}x"
        else:
            line += f"{'skipped':>11}{median['program'] / base:>12.2f}x{'-':>14}"
        line += to_sorted("program", count, median, 8)
        line += f"{peaks['program'] / MIB:>9.1f}{peaks['program'] / stored:>13.1f}"
        if "other" in median:
            seconds = median["other"]
            line += cell(seconds, 9) + ratio(seconds, base, 11)
            if seconds is None:
                line += f"{'-':>14}{'-':>8}{'-':>10}{'-':>11}"
            else:
                line += f"{seconds / median['program']:>13.2f}x" + to_sorted("other", count, median, 8)
                line += f"{peaks['other'] / MIB:>10.1f}{peaks['other'] / stored:>11.1f}"
        elif other:
            line += f"{'skipped':>9}"
        print(line)
    print(f"{'CPU' if args.cpu else 'wall'} seconds, medians of {args.rounds} interleaved rounds; peak memory is the largest resident set of a run")
    if args.other:
        print(f"other: {pathlib.Path(args.other).resolve()}")


def scaling_table(args, rows):
    names_ = [name for name in ("program", "other", "baseline", "floor") if name in rows[0][1]]
    head = f"{'values':>11}" + "".join(f"{name + ' ns/v':>15}" for name in names_)
    head += f"{'program/base':>13}{'floor/base':>11}" + "".join(f"{name + ' B/st':>14}" for name in names_)
    print(head)
    for count, median, peaks, stored in rows:
        line = f"{count:>11}" + "".join(f"{median[name] / count * 1e9:>15.1f}" for name in names_)
        line += f"{median['program'] / median['baseline']:>12.2f}x{median['floor'] / median['baseline']:>10.2f}x"
        line += "".join(f"{peaks[name] / stored:>14.1f}" for name in names_)
        print(line)
    print(f"random input; medians of {args.scaling_rounds} interleaved rounds; ns/v: wall time per input value; "
          "B/st: peak resident bytes per stored value")


def chart(path, shape_rows, scaling_rows, stamp):
    try:
        import matplotlib
        matplotlib.use("svg")
        import matplotlib.pyplot as plt
    except ImportError:
        print(f"no chart: matplotlib is not installed ({path} left as it was)")
        return
    panels = (1 if shape_rows else 0) + (2 if scaling_rows else 0)
    ratios = ([2.2] if shape_rows else []) + ([1, 1] if scaling_rows else [])
    fig, axes = plt.subplots(1, panels, figsize=(4.6 * sum(ratios), 5.2), squeeze=False,
                             gridspec_kw={"width_ratios": ratios})
    axes = list(axes[0])
    if shape_rows:
        ax = axes.pop(0)
        series = [("program", "dupcap-sort", "#1f77b4"), ("other", "other build", "#aec7e8"),
                  ("sortawk", "sort -n | awk", "#ff7f0e")]
        series = [s for s in series if any(row[2].get(s[0]) is not None for row in shape_rows)]
        width = 0.8 / len(series)
        for i, (name, label, color) in enumerate(series):
            xs, ys = [], []
            for x, (_, _, median, _, _) in enumerate(shape_rows):
                if median.get(name) is not None:
                    xs.append(x + (i - (len(series) - 1) / 2) * width)
                    ys.append(median[name] / median["baseline"])
            ax.bar(xs, ys, width, label=label, color=color)
        for x, (_, _, median, peaks, stored) in enumerate(shape_rows):
            # Per stored value, unless so few are stored that the program's own pages are all there is.
            peak = f"{peaks['program'] / stored:.0f} B" if stored >= 1000 else f"{peaks['program'] / MIB:.1f} MiB"
            ax.annotate(f"{median['program'] / median['baseline']:.2f}x\n{peak}",
                        (x - (len(series) - 1) / 2 * width, median["program"] / median["baseline"]),
                        xytext=(0, 2), textcoords="offset points", ha="center", va="bottom", fontsize=6.5)
        ax.axhline(1, color="black", linewidth=0.8)
        ax.set_yscale("log")
        tallest = max(row[2][name] / row[2]["baseline"] for row in shape_rows for name, _, _ in series
                      if row[2].get(name) is not None)
        ax.set_ylim(0.2, tallest * 1.8)
        ax.set_xticks(range(len(shape_rows)))
        ax.set_xticklabels([f"{row[0]}\n{row[1]:,}" for row in shape_rows], fontsize=7, rotation=30, ha="right")
        ax.set_ylabel("wall time / baseline (read, std::sort, write)")
        ax.set_title("whole runs by input shape; over dupcap-sort's bar: its ratio and its peak memory "
                     "per stored value", fontsize=9)
        ax.legend(fontsize=8)
    if scaling_rows:
        counts = [row[0] for row in scaling_rows]
        labels = {"program": "dupcap-sort", "other": "other build", "baseline": "baseline",
                  "floor": "allocation floor"}
        present = [name for name in labels if name in scaling_rows[0][1]]
        # Time per value, then peak memory per stored value, both by input size.
        panels = [
            (lambda row, name: row[1][name] / row[0] * 1e9, "ns per value", "time per value, random input", None),
            (lambda row, name: row[2][name] / row[3], "peak resident bytes per stored value",
             "peak memory, random input (dashed: 48)", 48),
        ]
        for measure, ylabel, title, line in panels:
            ax = axes.pop(0)
            for name in present:
                ax.plot(counts, [measure(row, name) for row in scaling_rows], marker="o", label=labels[name])
            if line is not None:
                ax.axhline(line, color="gray", linestyle="--", linewidth=0.8)
            ax.set_xscale("log")
            ax.set_ylim(bottom=0)
            ax.set_xlabel("random values")
            ax.set_ylabel(ylabel)
            ax.set_title(title, fontsize=9)
            ax.legend(fontsize=8)
    fig.suptitle(f"dupcap-sort: measured {stamp}", fontsize=9)
    fig.tight_layout()
    pathlib.Path(path).parent.mkdir(parents=True, exist_ok=True)
    fig.savefig(path, metadata={"Date": None})
    print(f"chart: {path}")


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--build", default="build/default", help="build folder with the program and bench/")
    parser.add_argument("--rounds", type=int, default=5)
    parser.add_argument("--quick", action="store_true", help=f"{QUICK_COUNT:,} values per shape, not {COUNT:,}")
    parser.add_argument("--scale", type=float, default=1.0, help="multiplies every shape's count")
    parser.add_argument("--only", help="run only the shapes named, comma-separated")
    parser.add_argument("--counts", help="SHAPE=N,...: counts that replace the default (before --scale)")
    parser.add_argument("--other", help="a second dupcap-sort binary, timed in the same rounds")
    parser.add_argument("--other-skip", help="shapes the other binary sits out, comma-separated")
    parser.add_argument("--no-sortawk", action="store_true", help="leave sort|awk out everywhere")
    parser.add_argument("--scaling", action="store_true", help="also the scaling table on random input")
    parser.add_argument("--scaling-only", action="store_true", help="the scaling table alone")
    parser.add_argument("--scaling-counts", help="N,...: the scaling table's counts")
    parser.add_argument("--scaling-rounds", type=int, default=3)
    parser.add_argument("--chart", help="draw the tables measured into this SVG")
    parser.add_argument("--cpu", action="store_true",
                        help="CPU seconds (user and system) instead of wall seconds: steadier on a busy machine")
    parser.add_argument("--timeout", type=float, default=600.0,
                        help="seconds a run may take; the other binary past it is reported as '>N'")
    args = parser.parse_args()
    global CPU_TIME
    CPU_TIME = args.cpu

    build = pathlib.Path(args.build).resolve()
    program = build / "dupcap-sort"
    baseline = build / "bench" / "dupcap_baseline"
    floor = build / "bench" / "dupcap_allocation_floor"
    generate = build / "bench" / "dupcap_generate"
    other = pathlib.Path(args.other).resolve() if args.other else None
    scaling = args.scaling or args.scaling_only
    for tool in (program, baseline, generate) + ((floor,) if scaling else ()) + ((other,) if other else ()):
        if not tool.exists():
            sys.exit(f"{tool} is missing: build with  cmake --workflow --preset test")
    counts = dict(item.split("=") for item in args.counts.split(",")) if args.counts else {}
    scaling_counts = [int(n) for n in args.scaling_counts.split(",")] if args.scaling_counts else SCALING_COUNTS
    stamp = f"{datetime.datetime.now(datetime.timezone.utc):%Y-%m-%d} on {machine()}"

    work = pathlib.Path(tempfile.mkdtemp(prefix="dupcap-whole-run-"))
    shape_rows, scaling_rows = [], []
    try:
        for shape in [] if args.scaling_only else SHAPES:
            if args.only and shape not in names(args.only):
                continue
            count = int(counts.get(shape, QUICK_COUNT if args.quick else COUNT))
            count = max(1, int(count * args.scale))
            commands = {"program": [str(program)]}
            if other and shape not in names(args.other_skip):
                commands["other"] = [str(other)]
            commands["baseline"] = [str(baseline)]
            if not args.no_sortawk:
                commands["sortawk"] = ["sh", "-c", SORTAWK]
            median, peaks, stored = measure(work, generate, shape, count, commands, args.rounds, args.timeout)
            shape_rows.append((shape, count, median, peaks, stored))
        for count in scaling_counts if scaling else []:
            commands = {"program": [str(program)]}
            if other:
                commands["other"] = [str(other)]
            commands["baseline"] = [str(baseline)]
            commands["floor"] = [str(floor)]
            median, peaks, stored = measure(work, generate, "random", count, commands, args.scaling_rounds,
                                            args.timeout)
            scaling_rows.append((count, median, peaks, stored))
    finally:
        shutil.rmtree(work)

    print(f"measured {stamp}")
    if shape_rows:
        shape_table(args, shape_rows)
    if scaling_rows:
        if shape_rows:
            print()
        scaling_table(args, scaling_rows)
    if args.chart:
        chart(args.chart, shape_rows, scaling_rows, stamp)


if __name__ == "__main__":
    main()
