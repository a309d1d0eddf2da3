#!/usr/bin/env python3
"""Times whole runs of the program beside two ways to get the same output.

For each input shape it runs, interleaved, round after round:
  program   dupcap-sort
  baseline  dupcap_baseline: read, std::sort, keep three of each, write
  sort|awk  LC_ALL=C sort -n FILE | awk 'c[$1]++<3'
and prints the median wall times, each one's ratio to the baseline, and the
program's peak memory per value it stored.

    python3 bench/whole_run.py [--build build/default] [--rounds 5] [--scale 1]
"""
import argparse
import filecmp
import pathlib
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

CASES = [  # shape, count at scale 1
    ("random", 10_000_000),
    ("heavy-duplicates", 10_000_000),
    ("sorted", 1_000_000),
    ("reversed", 1_000_000),
    ("nearly-sorted", 1_000_000),
]


def timed(argv, cwd):
    """Wall seconds and peak resident bytes of one run. GNU time reports the
    peak: a child of this script would count the script's own pages too."""
    peak_file = pathlib.Path(cwd) / "peak.txt"
    start = time.perf_counter()
    subprocess.run(["/usr/bin/time", "-f", "%M", "-o", str(peak_file)] + argv, cwd=cwd, check=True)
    elapsed = time.perf_counter() - start
    return elapsed, int(peak_file.read_text().split()[-1]) * 1024


def count_lines(path):
    with open(path, "rb") as f:
        return sum(chunk.count(b"\n") for chunk in iter(lambda: f.read(1 << 20), b""))


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--build", default="build/default", help="build folder with the program and bench/")
    parser.add_argument("--rounds", type=int, default=5)
    parser.add_argument("--scale", type=float, default=1.0, help="multiplies every count")
    parser.add_argument("--only", help="run only the shapes named, comma-separated")
    args = parser.parse_args()

    build = pathlib.Path(args.build).resolve()
    program = build / "dupcap-sort"
    baseline = build / "bench" / "dupcap_baseline"
    generate = build / "bench" / "dupcap_generate"
    for tool in (program, baseline, generate):
        if not tool.exists():
            sys.exit(f"{tool} is missing: build with  cmake --workflow --preset test")

    work = pathlib.Path(tempfile.mkdtemp(prefix="dupcap-whole-run-"))
    rows = []
    try:
        for shape, count in CASES:
            if args.only and shape not in args.only.split(","):
                continue
            count = max(1, int(count * args.scale))
            runs = {name: work / name for name in ("program", "baseline", "sortawk")}
            for folder in runs.values():
                folder.mkdir(exist_ok=True)
            source = work / f"{shape}-{count}.txt"
            subprocess.run([str(generate), shape, str(count), str(source)], check=True)
            for folder in runs.values():
                target = folder / "TamloInput1.txt"
                target.unlink(missing_ok=True)
                target.symlink_to(source)
            commands = {
                "program": [str(program)],
                "baseline": [str(baseline)],
                "sortawk": ["sh", "-c", "LC_ALL=C sort -n TamloInput1.txt | awk 'c[$1]++<3' > TamloOutput1.txt"],
            }
            times = {name: [] for name in commands}
            peak = 0
            for _ in range(args.rounds):
                for name, argv in commands.items():
                    seconds, rss = timed(argv, runs[name])
                    times[name].append(seconds)
                    if name == "program":
                        peak = max(peak, rss)
            outputs = [runs[name] / "TamloOutput1.txt" for name in commands]
            if not all(filecmp.cmp(outputs[0], other, shallow=False) for other in outputs[1:]):
                sys.exit(f"{shape}: the three outputs differ")
            stored = count_lines(outputs[0])
            median = {name: statistics.median(values) for name, values in times.items()}
            rows.append((shape, count, median, peak / max(stored, 1)))
            source.unlink()
    finally:
        shutil.rmtree(work)

    print(f"{'input':<18}{'values':>11}{'program s':>11}{'baseline s':>11}{'sort|awk s':>11}"
          f"{'program/base':>13}{'sort|awk/base':>14}{'bytes/stored':>13}")
    for shape, count, median, per_value in rows:
        base = median["baseline"]
        print(f"{shape:<18}{count:>11}{median['program']:>11.3f}{base:>11.3f}{median['sortawk']:>11.3f}"
              f"{median['program'] / base:>12.2f}x{median['sortawk'] / base:>13.2f}x{per_value:>13.1f}")
    print(f"medians of {args.rounds} interleaved rounds; peak memory is the program's largest resident set")


if __name__ == "__main__":
    main()
