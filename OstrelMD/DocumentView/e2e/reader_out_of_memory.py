"""A document whose drawing takes the reader's web process past its memory limit (a small one here,
given for the journey, where a person's is three quarters of the machine's memory) ends that
process: the reader's half says at once "This document could not be shown." with Try Again,
rather than drawing the document again and again with all the memory there is, and the window goes
on answering, its Contents panel saying that there are no headings to show rather than waiting for
them. A short document chosen next is shown, drawn in a page of a new process, and the long one's
message never stands under its title meanwhile; the long one chosen again says so at once, with no
page drawing it, until Try Again or until its file changes: a new text is tried by itself.

A page whose process crashes is loaded again in a new one (on a busy machine one did, now and then,
before it came to the limit): the application's log says how each of its page processes ended, and
a new page counts against it only after the one that ended past the limit."""

import os
import re

from ostrel_e2e import Journey, check, do_action, file_text, ink, screenshot, wait_until, web_processes

from pane_steps import button, label, on_screen, reader_box, sectioned_markdown, start_with_folder
from reader_failure import FAILED, choose, choose_without_failure, failure_shown

NO_HEADINGS = "No headings in this document."
# Far above what the reader's page takes with a short document (about 250 MB), far below what
# drawing the long one takes: WebKit frees what it can at each look, and on a busy machine the
# drawing held at 1.1-1.2 GB for minutes under a limit of 1200.
LIMIT_MB = 800
LONG_SIZE = 40 * 1024 * 1024
# The process is looked at every few seconds here (a person's every 30 s, WebKit's own); it gets
# past the limit within seconds of the drawing's start, which waits for the file's reading on a
# busy machine: seven journeys at once on two cores took over a minute and a half.
LOOK_EVERY_S = 2
FAILS_WITHIN = 300
PROCESS_END = re.compile(r"Page web process ended: (.*)$", re.MULTILINE)
CRASHED = "crashed or killed"
PAST_LIMIT = "past its memory limit"


def process_ends(journey, since):
    """How the application's page processes ended, as its log says, from offset `since` on."""
    return PROCESS_END.findall(file_text(journey.log_path)[since:])


def wait_for_failure(app, processes, timeout, what):
    """Waits for the failure message; returns every web process seen meanwhile, from `processes` on."""
    seen = set(processes)

    def failed():
        seen.update(web_processes(app.process.pid))
        return failure_shown(app)
    wait_until(failed, timeout=timeout, what=what)
    return seen


with Journey("pane-reader-out-of-memory") as journey:
    journey.environment["OSTREL_E2E_WEB_MEMORY_MB"] = str(LIMIT_MB)
    journey.environment["OSTREL_E2E_WEB_MEMORY_LOOK_S"] = str(LOOK_EVERY_S)
    app, folder = start_with_folder(journey, "Reports", {"long.md": sectioned_markdown("Long", LONG_SIZE),
                                                         "short.md": "# Short\n\nA short note.\n"})
    choose(app, "short.md", lambda: app.frame("short.md"), "the window to show short.md")
    wait_until(lambda: ink(reader_box(app)) > 0, timeout=60, what="the reader to show short.md")

    # The long document is drawn once, in the page's process, which then ends: no page is loaded
    # again to draw it anew (each would take as much memory again) before the message shows.
    drawing = web_processes(app.process.pid)
    check(bool(drawing), "the reader has a web process")
    logged = len(file_text(journey.log_path))
    do_action(button(app, "Back"), "click")
    choose(app, "long.md", lambda: app.frame("long.md"), "the window to show long.md")
    seen = wait_for_failure(app, drawing, FAILS_WITHIN, "the reader to say that long.md could not be shown")
    ends = process_ends(journey, logged)
    check(ends[-1:] == [PAST_LIMIT], f"the page's process was ended past its memory limit (ends logged: {ends})")
    # A crash before it is answered by a page in a new process, which draws long.md again.
    check(len(seen - drawing) <= ends.count(CRASHED), f"no new page was loaded to draw long.md again once "
          f"its process was ended past its limit (web processes {sorted(drawing)}, then {sorted(seen)}; ends logged: {ends})")
    label(app, FAILED)
    # The outline panel waits for no outline from a page that is gone.
    label(app, NO_HEADINGS)
    screenshot(os.path.join(journey.artifacts, "pane-reader-out-of-memory-failed.png"))
    check(app.is_running(), "the application keeps running")
    check(bool(app.frame("long.md")), "the window answers, titled after the document")
    try_again = button(app, "Try Again")
    check(try_again is not None, "the message offers Try Again")

    # Another document is shown as it is chosen, in a page of a new process, with no Try Again.
    do_action(button(app, "Back"), "click")
    choose_without_failure(app, "short.md", "short.md drawn as it is chosen, the message gone")
    fresh = web_processes(app.process.pid)
    check(bool(fresh - seen), f"a new web process draws short.md (before {sorted(seen)}, now {sorted(fresh)})")
    screenshot(os.path.join(journey.artifacts, "pane-reader-out-of-memory-another.png"))

    # The long document chosen again says at once that it could not be shown: no page, new or the
    # one showing short.md, draws it (that one would be ended for its memory).
    do_action(button(app, "Back"), "click")
    choose(app, "long.md", lambda: app.frame("long.md"), "the window to show long.md again")
    seen = wait_for_failure(app, fresh, 60, "the reader to say at once that long.md could not be shown")
    check(seen == fresh, f"no new page was loaded to draw long.md (web processes {sorted(fresh)}, then {sorted(seen)})")
    check(fresh <= web_processes(app.process.pid), "the page that drew short.md was not ended drawing long.md")
    check(button(app, "Try Again") is not None, "the message offers Try Again")
    label(app, NO_HEADINGS)
    check(app.is_running(), "the application keeps running")
    screenshot(os.path.join(journey.artifacts, "pane-reader-out-of-memory-again.png"))

    # And short.md again is drawn as before.
    do_action(button(app, "Back"), "click")
    choose_without_failure(app, "short.md", "short.md drawn again, the message gone")
    check(app.is_running(), "the application keeps running")

    # long.md fails again; its file then changes, and the new text is tried by itself, with no Try
    # Again: it is drawn, its heading in Contents.
    do_action(button(app, "Back"), "click")
    choose(app, "long.md", lambda: app.frame("long.md"), "the window to show long.md a last time")
    wait_for_failure(app, web_processes(app.process.pid), 60, "the reader to say again that long.md could not be shown")
    with open(os.path.join(folder, "long.md"), "w") as handle:
        handle.write("# Shortened\n\nThe long report, cut down to a note.\n")
    wait_until(lambda: not failure_shown(app) and ink(reader_box(app)) > 0, timeout=120,
               what="the changed long.md drawn by itself, the message gone")
    wait_until(lambda: on_screen(app, "Shortened, heading level 1", least=5), timeout=60,
               what="the changed long.md's heading in Contents")
    screenshot(os.path.join(journey.artifacts, "pane-reader-out-of-memory-changed.png"))
    check(app.is_running(), "the application keeps running")
