"""Where a journey's time goes, for measuring the harness: with OSTREL_E2E_TIMES naming a file, each
journey appends one line to it (tab-separated): its name, seconds on the clock, the harness's own
processor seconds, its programs' (the application and its web processes, once ended), seconds from
starting the application to its first window, seconds the waits spent looking and resting, and
how many looks they took. Without the variable nothing is counted."""

import collections
import os
import time

PATH = os.environ.get("OSTREL_E2E_TIMES")

looking = 0.0
resting = 0.0
looks = 0
starting = 0.0
_began = time.monotonic()
# Seconds per kind of wait, for the longest few.
waits = collections.Counter()


def waited(what, seconds):
    waits[what] += seconds


def looked(seconds):
    global looking, looks
    looking += seconds
    looks += 1


def rested(seconds):
    global resting
    resting += seconds


def started(seconds):
    global starting
    starting += seconds


def write(name):
    if not PATH:
        return
    spent = os.times()
    fields = [name, time.monotonic() - _began, spent.user + spent.system,
              spent.children_user + spent.children_system, starting, looking, resting, looks,
              "; ".join(f"{what} {seconds:.1f}" for what, seconds in waits.most_common(6))]
    with open(PATH, "a") as handle:
        handle.write("\t".join(field if isinstance(field, str) else f"{field:.2f}" if isinstance(field, float)
                               else str(field) for field in fields) + "\n")
