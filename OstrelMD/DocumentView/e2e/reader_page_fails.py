"""A reader page whose web process gets no processor time never says that it is ready: the reader
loads it again after each minute, and once its tries are spent the reader's half says "This
document could not be shown." with Try Again. The file changes meanwhile; with the process
running again, Try Again shows the changed document."""

import os
import signal

from ostrel_e2e import (Journey, check, do_action, find_all, has_room, ink, role, screenshot, wait_until, web_processes,
                        window_on_screen)

from pane_steps import button, label, open_from_list, reader_box, start_with_folder

FAILED = "This document could not be shown."
# Three loads of a minute each, and the waits between them, on a busy machine.
GIVES_UP_WITHIN = 400


def switch(frame, name):
    """The switch of the settings row titled `name`, whether or not it is scrolled into view."""
    return wait_until(lambda: next(iter(find_all(frame, lambda node: node.name == name
                                                 and role(node) in ("check box", "switch"))), None),
                      what=f"the switch '{name}'")


with Journey("pane-reader-page-fails") as journey:
    app, folder = start_with_folder(journey, "Notes", {"heron.md": "# Heron\n\nThe heron waits by the water.\n"})
    window = open_from_list(app, "heron.md")
    page = reader_box(app)
    wait_until(lambda: ink(page) > 0, what="the reader to show heron.md")
    drawn = ink(page)

    app.choose_menu("Edit", "Settings\u2026", frame=window)
    settings = app.wait_for_frame("Settings")
    remote_images = switch(settings, "Load remote images")

    # The reader's web process stops; the changed setting loads the page again, in that process.
    stopped = web_processes(app.process.pid)
    check(bool(stopped), "the reader has a web process")
    for pid in stopped:
        os.kill(pid, signal.SIGSTOP)
    try:
        do_action(remote_images, "toggle")
        # The Settings window goes, so that nothing stands over the reader.
        do_action(wait_until(lambda: next(iter(find_all(settings, lambda node: role(node) == "push button"
                                                        and node.name == "Close")), None),
                             what="the Settings window's Close button"), "click")
        wait_until(lambda: not window_on_screen("Settings"), what="the Settings window to close")
        label(app, FAILED, timeout=GIVES_UP_WITHIN)
        screenshot(os.path.join(journey.artifacts, "pane-reader-page-fails-failed.png"))
        check(app.is_running(), "the application keeps running while the page fails")

        # A longer version of the file, while the reader shows that it failed.
        with open(os.path.join(folder, "heron.md"), "w") as handle:
            handle.write("# Heron\n\n" + "".join(f"The heron waits by the water, hour {n}.\n\n" for n in range(80)))
        do_action(button(app, "Try Again"), "click")
    finally:
        for pid in stopped:
            os.kill(pid, signal.SIGCONT)

    wait_until(lambda: not find_all(app.accessible(), lambda node: role(node) == "label" and node.name == FAILED
                                    and has_room(node, 1)), what="the failure notice to go on Try Again")
    wait_until(lambda: ink(reader_box(app)) > 3 * drawn, timeout=60, what="the reader to show the changed heron.md")
    screenshot(os.path.join(journey.artifacts, "pane-reader-page-fails-shown.png"))
    check(app.is_running(), "the application keeps running")
