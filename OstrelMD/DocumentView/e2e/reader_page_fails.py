"""A reader page whose web process gets no processor time never says that it is ready: the reader
loads it again after each minute, and once its tries are spent the reader's half says "This
document could not be shown." with Try Again. With the process running again, Try Again shows
the document. (A change of the file would try it again by itself: the out-of-memory journey
shows that.)"""

import os
import signal
import sys
import threading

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


def processes_below(pid):
    """The processes below `pid`, from the kernel's lists of each thread's children: cheap enough
    to be read many times a second."""
    below = []
    pending = [pid]
    while pending:
        parent = pending.pop()
        try:
            tasks = os.listdir(f"/proc/{parent}/task")
        except OSError:
            continue
        for task in tasks:
            try:
                with open(f"/proc/{parent}/task/{task}/children") as handle:
                    children = [int(child) for child in handle.read().split()]
            except OSError:
                continue
            below.extend(children)
            pending.extend(children)
    return below


class Stall:
    """Keeps the application's web processes stopped until released, a web process started after
    one ended included: the stopped one can be ended from outside (on a busy machine it was, now
    and then, within half a minute), and the page reloaded in a new process would be drawn, where
    this journey is about a page that never is."""

    def __init__(self, app_pid):
        self.app_pid = app_pid
        self.stopped = set()
        self.lock = threading.Lock()
        self.releasing = threading.Event()
        self.stop_new()
        self.thread = threading.Thread(target=self.run, daemon=True)
        self.thread.start()

    def web_processes(self):
        found = set()
        for pid in processes_below(self.app_pid):
            try:
                with open(f"/proc/{pid}/comm") as handle:
                    if handle.read().startswith("WebKitWebProces"):
                        found.add(pid)
            except OSError:
                continue
        return found

    def stop_new(self):
        with self.lock:
            for pid in self.web_processes() - self.stopped:
                try:
                    os.kill(pid, signal.SIGSTOP)
                    self.stopped.add(pid)
                except ProcessLookupError:
                    pass

    def run(self):
        # A new process takes well over a second to load and draw the page.
        while not self.releasing.wait(0.1):
            self.stop_new()

    def ended(self):
        """The stopped processes that are gone."""
        with self.lock:
            return {pid for pid in self.stopped if not os.path.exists(f"/proc/{pid}")}

    def release(self):
        self.releasing.set()
        self.thread.join(timeout=10)
        with self.lock:
            for pid in self.stopped:
                try:
                    os.kill(pid, signal.SIGCONT)
                except ProcessLookupError:
                    pass


with Journey("pane-reader-page-fails") as journey:
    app, _ = start_with_folder(journey, "Notes", {"heron.md": "# Heron\n\nThe heron waits by the water.\n"})
    window = open_from_list(app, "heron.md")
    page = reader_box(app)
    wait_until(lambda: ink(page) > 0, what="the reader to show heron.md")
    drawn = ink(page)

    app.choose_menu("Edit", "Settings\u2026", frame=window)
    settings = app.wait_for_frame("Settings")
    remote_images = switch(settings, "Load remote images")

    # The reader's web process stops; the changed setting loads the page again, in that process.
    check(bool(web_processes(app.process.pid)), "the reader has a web process")
    stall = Stall(app.process.pid)
    try:
        do_action(remote_images, "toggle")
        # The Settings window goes, so that nothing stands over the reader.
        do_action(wait_until(lambda: next(iter(find_all(settings, lambda node: role(node) == "push button"
                                                        and node.name == "Close")), None),
                             what="the Settings window's Close button"), "click")
        wait_until(lambda: not window_on_screen("Settings"), what="the Settings window to close")
        label(app, FAILED, timeout=GIVES_UP_WITHIN)
        if stall.ended():
            print(f"pane-reader-page-fails: stopped web processes {sorted(stall.ended())} ended meanwhile; "
                  f"the ones after them were stopped too", file=sys.stderr)
        screenshot(os.path.join(journey.artifacts, "pane-reader-page-fails-failed.png"))
        check(app.is_running(), "the application keeps running while the page fails")
    finally:
        stall.release()

    do_action(button(app, "Try Again"), "click")
    wait_until(lambda: not find_all(app.accessible(), lambda node: role(node) == "label" and node.name == FAILED
                                    and has_room(node, 1)), what="the failure notice to go on Try Again")
    wait_until(lambda: ink(reader_box(app)) > drawn // 2, timeout=60, what="the reader to show heron.md again")
    screenshot(os.path.join(journey.artifacts, "pane-reader-page-fails-shown.png"))
    check(app.is_running(), "the application keeps running")
