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
programs' peak memory, in MiB and per value stored. Every output must equal
the baseline's. sort|awk is left out where the table says so (it takes
minutes on the 100,000,000 values of one-value) and with --no-sortawk.

    python3 bench/whole_run.py [--build build/default] [--rounds 5] [--scale 1]
        [--only SHAPE,...] [--counts SHAPE=N,...] [--other PATH [--other-skip SHAPE,...]]
"""
import argparse
import filecmp
import os
import pathlib
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile
import threading
import time

CASES = [  # shape, count at scale 1, whether sort|awk runs
    ("random", 10_000_000, True),
    ("heavy-duplicates", 10_000_000, True),
    ("sorted", 1_000_000, True),
    ("reversed", 1_000_000, True),
    ("nearly-sorted", 1_000_000, True),
    ("zigzag", 1_000_000, True),
    ("mostly-ascending", 1_000_000, True),
    ("ascending-far-pairs", 1_000_000, True),
    ("one-value", 100_000_000, False),
]
MIB = 1 << 20


class TimedOut(Exception):
    pass


def timed(argv, cwd, timeout):
    """Wall seconds and peak resident bytes of one run. GNU time reports the
    peak: a child of this script would count the script's own pages too.
    A run past `timeout` seconds is killed with its whole process group."""
    peak_file = pathlib.Path(cwd) / "peak.txt"
    start = time.perf_counter()
    child = subprocess.Popen(["/usr/bin/time", "-f", "%M", "-o", str(peak_file)] + argv, cwd=cwd,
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
    return elapsed, int(peak_file.read_text().split()[-1]) * 1024


def count_lines(path):
    with open(path, "rb") as f:
        return sum(chunk.count(b"\n") for chunk in iter(lambda: f.read(1 << 20), b""))


def names(text):
    return set(text.split(",")) if text else set()


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--build", default="build/default", help="build folder with the program and bench/")
    parser.add_argument("--rounds", type=int, default=5)
    parser.add_argument("--scale", type=float, default=1.0, help="multiplies every count")
    parser.add_argument("--only", help="run only the shapes named, comma-separated")
    parser.add_argument("--counts", help="SHAPE=N,...: counts that replace the table's (before --scale)")
    parser.add_argument("--other", help="a second dupcap-sort binary, timed in the same rounds")
    parser.add_argument("--other-skip", help="shapes the other binary sits out, comma-separated")
    parser.add_argument("--no-sortawk", action="store_true", help="leave sort|awk out everywhere")
    parser.add_argument("--timeout", type=float, default=600.0,
                        help="seconds a run may take; the other binary past it is reported as '>N'")
    args = parser.parse_args()

    build = pathlib.Path(args.build).resolve()
    program = build / "dupcap-sort"
    baseline = build / "bench" / "dupcap_baseline"
    generate = build / "bench" / "dupcap_generate"
    other = pathlib.Path(args.other).resolve() if args.other else None
    for tool in (program, baseline, generate) + ((other,) if other else ()):
        if not tool.exists():
            sys.exit(f"{tool} is missing: build with  cmake --workflow --preset test")
    counts = dict(item.split("=") for item in args.counts.split(",")) if args.counts else {}

    work = pathlib.Path(tempfile.mkdtemp(prefix="dupcap-whole-run-"))
    rows = []
    try:
        for shape, count, with_sortawk in CASES:
            if args.only and shape not in names(args.only):
                continue
            count = max(1, int(int(counts.get(shape, count)) * args.scale))
            commands = {"program": [str(program)]}
            if other and shape not in names(args.other_skip):
                commands["other"] = [str(other)]
            commands["baseline"] = [str(baseline)]
            if with_sortawk and not args.no_sortawk:
                commands["sortawk"] = ["sh", "-c", "LC_ALL=C sort -n TamloInput1.txt | awk 'c[$1]++<3' > TamloOutput1.txt"]
            runs = {name: work / name for name in commands}
            source = work / f"{shape}-{count}.txt"
            subprocess.run([str(generate), shape, str(count), str(source)], check=True)
            for folder in runs.values():
                folder.mkdir(exist_ok=True)
                target = folder / "TamloInput1.txt"
                target.unlink(missing_ok=True)
                target.symlink_to(source)
            times = {name: [] for name in commands}
            peaks = {"program": 0, "other": 0}
            timed_out = set()
            order = list(commands)
            for round_index in range(args.rounds):
                start = round_index % len(order)
                for name in order[start:] + order[:start]:
                    argv = commands[name]
                    if name in timed_out:
                        continue
                    try:
                        seconds, rss = timed(argv, runs[name], args.timeout)
                    except TimedOut:
                        if name != "other":
                            sys.exit(f"{shape}: {name} took more than {args.timeout} s")
                        timed_out.add(name)
                        continue
                    times[name].append(seconds)
                    if name in peaks:
                        peaks[name] = max(peaks[name], rss)
            checked = [name for name in commands if name not in timed_out]
            outputs = {name: runs[name] / "TamloOutput1.txt" for name in checked}
            for name in checked:
                if not filecmp.cmp(outputs["baseline"], outputs[name], shallow=False):
                    sys.exit(f"{shape}: the output of {name} differs from the baseline's")
            stored = max(count_lines(outputs["baseline"]), 1)
            median = {name: statistics.median(values) for name, values in times.items() if values}
            for name in timed_out:
                median[name] = None
            rows.append((shape, count, median, {name: peak / stored for name, peak in peaks.items()},
                         {name: peak / MIB for name, peak in peaks.items()}))
            source.unlink()
            for folder in runs.values():
                (folder / "TamloOutput1.txt").unlink(missing_ok=True)
    finally:
        shutil.rmtree(work)

    def cell(seconds, width):
        if seconds is None:
            return f"{'>' + format(args.timeout, 'g'):>{width}}"
        return f"{seconds:>{width}.3f}"

    def ratio(seconds, base, width):
        if seconds is None:
            return f"{'>' + format(args.timeout / base, '.0f') + 'x':>{width}}"
        return f"{seconds / base:>{width - 1}.2f}x"

    head = f"{'input':<20}{'values':>10}{'program s':>10}{'baseline s':>11}{'sort|awk s':>11}"
    head += f"{'program/base':>13}{'sort|awk/base':>14}{'peak MiB':>9}{'bytes/stored':>13}"
    if other:
        head += f"{'other s':>9}{'other/base':>11}{'other/program':>14}{'other MiB':>10}{'other B/st':>11}"
    print(head)
    for shape, count, median, per_value, mib in rows:
        base = median["baseline"]
        line = f"{shape:<20}{count:>10}{median['program']:>10.3f}{base:>11.3f}"
        if "sortawk" in median:
            line += f"{median['sortawk']:>11.3f}{median['program'] / base:>12.2f}x{median['sortawk'] / base:>13.2f}x"
        else:
            line += f"{'skipped':>11}{median['program'] / base:>12.2f}x{'-':>14}"
        line += f"{mib['program']:>9.1f}{per_value['program']:>13.1f}"
        if other and "other" in median:
            seconds = median["other"]
            line += cell(seconds, 9) + ratio(seconds, base, 11)
            if seconds is None:
                line += f"{'-':>14}{'-':>10}{'-':>11}"
            else:
                line += f"{seconds / median['program']:>13.2f}x{mib['other']:>10.1f}{per_value['other']:>11.1f}"
        elif other:
            line += f"{'skipped':>9}"
        print(line)
    print(f"medians of {args.rounds} interleaved rounds; peak memory is the largest resident set of a run")
    if any("sortawk" not in median for _, _, median, _, _ in rows):
        print("sort|awk skipped where marked (one-value: 100,000,000 lines take it minutes); "
              "the outputs there were checked against the baseline only")
    if other:
        print(f"other: {other}")


if __name__ == "__main__":
    main()
