#!/usr/bin/env python3
"""Prints ours, the peer and the ratio for each pair of bench/pairs.tsv found in the given results.

    bench/report.py RESULTS.json...   (Google Benchmark's --benchmark_out files, named NAME.json)
"""
import json
import os
import re
import sys

UNIT = {"ns": 1e-6, "us": 1e-3, "ms": 1.0, "s": 1e3}


OPTION = re.compile(r"^(min_time|iterations|repeats|threads|min_warmup_time):|^(real_time|manual_time)$")


def base_name(name):
    """The benchmark's name with its arguments, without the suffixes its options add."""
    return "/".join(part for part in name.split("/") if not OPTION.match(part))


def load(path):
    with open(path) as stream:
        runs = json.load(stream).get("benchmarks", [])
    figures = {}
    for run in runs:
        # Repetitions: keep the median when there is one, else the last run.
        if run.get("run_type") == "aggregate" and run.get("aggregate_name") != "median":
            continue
        name = base_name(run.get("run_name", run["name"]))
        if run.get("error_occurred"):
            figures[name] = {"error": run.get("error_message", "failed")}
            continue
        figures[name] = dict(run, ms=run["real_time"] * UNIT[run.get("time_unit", "ns")])
    return figures


def peer_figure(figures, ours, peer):
    if peer == "-":
        return None
    if peer.startswith("="):
        counter, _, scale = peer[1:].partition("*")
        value = ours.get(counter)
        return None if value is None else value * float(scale or 1)
    other = figures.get(peer)
    return None if other is None or "error" in other else other["ms"]


def main(paths):
    here = os.path.dirname(os.path.abspath(__file__))
    pairs = []
    with open(os.path.join(here, "pairs.tsv")) as stream:
        for line in stream:
            if line.strip() and not line.startswith("#"):
                pairs.append(line.rstrip("\n").split("\t"))
    results = {os.path.splitext(os.path.basename(p))[0]: load(p) for p in paths}
    print(f"{'benchmark':<56} {'ours ms':>11} {'peer ms':>11} {'ratio':>7} {'goal':>6}  verdict")
    failed = False
    for bench, ours_name, peer, goal in pairs:
        figures = results.get(bench)
        if figures is None:
            continue
        label = f"{bench}/{ours_name}"
        # NAME:COUNTER takes one of the run's counters as our figure (a memory size, say, in its
        # own unit, which the counter's name gives).
        run_name, _, counter = ours_name.partition(":")
        ours = figures.get(run_name)
        if ours is None:  # filtered out
            continue
        if counter and "error" not in ours:
            if counter not in ours:
                print(f"{label:<56} {'-':>11} {'-':>11} {'-':>7} {goal:>6}  no such counter")
                failed = True
                continue
            ours = dict(ours, ms=ours[counter])
        if "error" in ours:
            print(f"{label:<56} {'-':>11} {'-':>11} {'-':>7} {goal:>6}  {ours['error']}")
            failed = True
            continue
        other = peer_figure(figures, ours, peer)
        if peer == "-" and goal == "-":
            print(f"{label:<56} {ours['ms']:>11.2f} {'':>11} {'':>7} {goal:>6}  measured (no goal)")
            continue
        elif peer == "-":
            verdict = "ok" if ours["ms"] <= float(goal) else "over the limit"
            print(f"{label:<56} {ours['ms']:>11.2f} {'(limit)':>11} {'':>7} {goal:>6}  {verdict}")
        elif other is None or other <= 0:
            print(f"{label:<56} {ours['ms']:>11.2f} {'-':>11} {'-':>7} {goal:>6}  peer not measured")
        elif goal == "-":
            print(f"{label:<56} {ours['ms']:>11.2f} {other:>11.2f} {ours['ms'] / other:>7.2f} {goal:>6}  measured (no goal)")
            continue
        else:
            ratio = ours["ms"] / other
            verdict = "ok" if ratio <= float(goal) else "behind the goal"
            print(f"{label:<56} {ours['ms']:>11.2f} {other:>11.2f} {ratio:>7.2f} {goal:>6}  {verdict}")
        failed = failed or verdict != "ok"
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
