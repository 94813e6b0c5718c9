"""A reader page given up on while it loaded for one document says nothing of another: with the
web process running again, another document chosen while the failure shows is drawn in a page of
a new process, and the message never stands under its title; the document given up on, chosen
again, is then drawn by that page with no Try Again."""

import os

from ostrel_e2e import Journey, check, do_action, ink, screenshot, wait_until, web_processes

from pane_steps import button, open_from_list, reader_box, start_with_folder
from reader_failure import choose_without_failure, failure_shown, give_up_on_page


with Journey("pane-reader-page-given-up") as journey:
    app, _ = start_with_folder(journey, "Notes", {"heron.md": "# Heron\n\nThe heron waits by the water.\n",
                                                  "wren.md": "# Wren\n\nThe wren sings in the hedge.\n"})
    window = open_from_list(app, "heron.md")
    wait_until(lambda: ink(reader_box(app)) > 0, what="the reader to show heron.md")

    stall = give_up_on_page(journey, app, window)
    stalled = set(stall.stopped)
    stall.release()

    do_action(button(app, "Back"), "click")
    choose_without_failure(app, "wren.md", "wren.md drawn as it is chosen, the message gone")
    fresh = web_processes(app.process.pid)
    check(bool(fresh - stalled), f"a new web process draws wren.md (stopped before {sorted(stalled)}, now {sorted(fresh)})")
    screenshot(os.path.join(journey.artifacts, "pane-reader-page-given-up-another.png"))

    do_action(button(app, "Back"), "click")
    open_from_list(app, "heron.md")
    wait_until(lambda: ink(reader_box(app)) > 0 and not failure_shown(app), timeout=60,
               what="heron.md drawn again with no Try Again")
    screenshot(os.path.join(journey.artifacts, "pane-reader-page-given-up-again.png"))
    check(app.is_running(), "the application keeps running")
