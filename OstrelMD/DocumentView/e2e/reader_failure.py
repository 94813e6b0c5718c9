"""Steps the journeys of a reader page that fails share: the failure message under the reader's
half, choosing another document while it shows, and a stall of the application's web processes."""

import os
import signal
import sys
import threading
import time

from ostrel_e2e import (again_until, check, do_action, find_all, has_room, ink, role, screenshot, wait_until, web_processes,
                        window_on_screen)

from pane_steps import document, label, reader_box

from library_support import double_click  # noqa: E402 (pane_steps puts it on the path)

FAILED = "This document could not be shown."
# Three loads of a minute each, and the waits between them, on a busy machine.
GIVES_UP_WITHIN = 400


def failure_shown(app):
    """Whether the failure message takes room on the screen (its node keeps its visible state and
    its place when hidden, so it is looked for in the tree as shown)."""
    application = app.accessible()
    return bool(application and find_all(application, lambda node: role(node) == "label" and node.name == FAILED
                                         and has_room(node, 1)))


def choose(app, name, condition, what):
    return again_until(lambda: double_click(document(app, name)), condition, what, timeout=60)


def choose_without_failure(app, name, what):
    """Chooses `name` while the failure message shows and waits for the reader to draw it. From the
    moment the window takes its title, the message must never show under it (it stood there for
    about a second): it is looked for at each look at the window's title, and between looks at
    the reader."""
    check(failure_shown(app), "the failure message shows before another document is chosen")
    seen_under_title = []

    def titled():
        if not app.frame(name):
            return False
        seen_under_title.append(failure_shown(app))
        return True
    choose(app, name, titled, f"the window to show {name}")
    check(not any(seen_under_title), f"no failure message under {name}'s title as the window takes it")
    until = time.monotonic() + 120
    while True:
        shown = failure_shown(app)
        check(not shown, f"no failure message under {name}'s title")
        # The message is ink in the reader's half too: it must be gone first.
        if ink(reader_box(app)) > 0 and not failure_shown(app):
            return
        check(time.monotonic() < until, f"timed out waiting for {what}")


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
    these journeys are about a page that never is."""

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


def switch(frame, name):
    """The switch of the settings row titled `name`, whether or not it is scrolled into view."""
    return wait_until(lambda: next(iter(find_all(frame, lambda node: node.name == name
                                                 and role(node) in ("check box", "switch"))), None),
                      what=f"the switch '{name}'")


def give_up_on_page(journey, app, window):
    """Stops the reader's web process and has the page loaded again in it, by a change of the image
    setting, until the reader gives the page up and says so. Gives the stall, which the caller
    releases."""
    app.choose_menu("Edit", "Settings\u2026", frame=window)
    settings = app.wait_for_frame("Settings")
    remote_images = switch(settings, "Load remote images")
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
            print(f"{journey.name}: stopped web processes {sorted(stall.ended())} ended meanwhile; "
                  f"the ones after them were stopped too", file=sys.stderr)
        screenshot(os.path.join(journey.artifacts, f"{journey.name}-failed.png"))
        check(app.is_running(), "the application keeps running while the page fails")
    except BaseException:
        stall.release()
        raise
    return stall
