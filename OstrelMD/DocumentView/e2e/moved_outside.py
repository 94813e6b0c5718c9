"""A document opened from the command line and then renamed by another program: the window follows
the file to its new name, and the library's Recents list follows with it instead of a periodic pass
later."""

import os
import subprocess

from ostrel_e2e import Journey, check, role, screenshot, wait_until

from pane_steps import on_screen


def listed_in_recents(app, name):
    return any(role(node) in ("list item", "push button", "label") for node in on_screen(app, name, least=1))


with Journey("pane-moved-outside") as journey:
    app = journey.start_app_ready()
    path = journey.file("heron.md", "# Heron\n\nThe heron waits.\n")
    check(journey.run_program(path) == 0, "the file was handed to the running window")
    app.wait_for_frame("heron.md")
    recents = app.find(lambda node: node.name == "Recents" and role(node) in ("push button", "toggle button"),
                       "the sidebar's Recents tab")
    recents.queryAction().doAction(0)
    wait_until(lambda: listed_in_recents(app, "heron.md"), what="heron.md among the recent files")

    renamed = os.path.join(os.path.dirname(path), "grey heron.md")
    subprocess.run(["mv", path, renamed], check=True, stdin=subprocess.DEVNULL, timeout=30)
    app.wait_for_frame("grey heron.md", timeout=60)
    wait_until(lambda: listed_in_recents(app, "grey heron.md") and not listed_in_recents(app, "heron.md"), timeout=30,
               what="the recent files to show the renamed file")
    screenshot(os.path.join(journey.artifacts, "pane-moved-outside.png"))
    check(app.is_running(), "the application keeps running")
