"""A document changed outside the application keeps each state as a version: the History sheet
lists them, marks in its preview what the shown version changed, restores the first one into the file, and names a version; Edit > Undo puts back the
file's text from before the restore, byte for byte. A restore that another program overtakes
by changing the file is refused, and neither that program's text nor the file's earlier text is
lost. An undo that cannot be carried out, because the file was deleted after the restore, says
so in the window."""

import ctypes
import os
import re
import select
import threading

import pyatspi

from ostrel_e2e import (Journey, check, check_no_toolkit_names, click, do_action, find_all, key, role, screen_pixels,
                        screenshot, wait_for_reader_drawn, wait_until, settled_extents)

FIRST = "# Plan\n\nThe first draft.\n"
SECOND = "# Plan\n\nThe second draft, written elsewhere.\n"
THIRD = "# Plan, revised\n\nThe second draft, written elsewhere.\n\nWith one more line.\n"
OTHER = "# Plan, from another program\n\nWritten while the restore ran.\n"
NAME = "Before the rewrite"
CHANGED = "The file changed while restoring. Nothing was written. Try again."
UNDO_FAILED = "This version could not be restored."


def read(path):
    with open(path) as handle:
        return handle.read()


def write(path, text):
    # Written in place, as an editor that keeps the file's inode would.
    with open(path, "w") as handle:
        handle.write(text)


def read_bytes(path):
    with open(path, "rb") as handle:
        return handle.read()


class WriterOnRead:
    """Another program that writes a new text into the file each time someone has read it: the
    restore reads the file before it writes, and finds it changed when it comes to write. The
    window reads the file too once it has changed, and each of its reads brings another write:
    a few are enough, and few keep the sheet's list short enough to show every version."""

    IN_CLOSE_NOWRITE = 0x10
    LIMIT = 3

    def __init__(self, path):
        self.path = path
        self.written = []
        # The restore writes a new file in the old one's place: a write that comes only after it
        # did came too late to overtake it.
        self.inode = os.stat(path).st_ino
        self.late = False
        self.stopping = threading.Event()
        libc = ctypes.CDLL("libc.so.6", use_errno=True)
        self.descriptor = libc.inotify_init1(os.O_CLOEXEC | os.O_NONBLOCK)
        check(self.descriptor >= 0, "inotify is available")
        check(libc.inotify_add_watch(self.descriptor, path.encode(), self.IN_CLOSE_NOWRITE) >= 0,
              "the file is watched for reads")
        self.thread = threading.Thread(target=self.run, daemon=True)
        self.thread.start()

    def run(self):
        try:
            while not self.stopping.is_set() and len(self.written) < self.LIMIT:
                ready, _, _ = select.select([self.descriptor], [], [], 0.1)
                if not ready:
                    continue
                try:
                    os.read(self.descriptor, 65536)
                except BlockingIOError:
                    continue
                if not self.written and os.stat(self.path).st_ino != self.inode:
                    self.late = True
                text = f"{OTHER}Written by the other program, time {len(self.written) + 1}.\n"
                write(self.path, text)
                self.written.append(text)
        finally:
            os.close(self.descriptor)

    def stop(self):
        """Stops writing; gives the text written last."""
        self.stopping.set()
        self.thread.join(timeout=10)
        return self.written[-1] if self.written else None


def row_names(app):
    # A version row is named by its time, then its kind; the outline beside the document lists
    # headings as rows too.
    return [node.name for node in find_all(app.accessible(), lambda node: role(node) == "list item"
                                            and re.match(r"\d{1,2}:\d{2}.*, ", node.name or ""))]


def change_marks(box):
    """How many sampled pixels of a reader's area are in the change marks' colour: the bars
    beside the changed sections are the only blue on a page without links."""
    x, y, width, height = box
    screen_width, screen_height, rgb = screen_pixels()
    count = 0
    for row in range(max(y, 0), min(y + height, screen_height), 2):
        for column in range(max(x, 0), min(x + width, screen_width), 2):
            offset = (row * screen_width + column) * 3
            if rgb[offset + 2] > rgb[offset] + 60:
                count += 1
    return count


def press(button):
    x, y, width, height = settled_extents(button)
    click(x + width // 2, y + height // 2)


def choose_opened_version(app):
    """Selects the version taken when the file was opened; gives the Restore This Version button."""
    opened = app.find(lambda node: role(node) == "list item" and (node.name or "").endswith(", Opened"),
                      "the version taken when the file was opened")
    press(opened)
    return app.find(lambda node: role(node) == "push button" and node.name == "Restore This Version",
                    "the Restore This Version button")


def close_sheet(app):
    done = app.find(lambda node: role(node) == "push button" and node.name == "Done", "the sheet's Done button")
    do_action(done, "click")
    wait_until(lambda: not find_all(app.accessible(), lambda node: role(node) == "label" and node.name == "Version History"),
               what="the version history sheet to close")


with Journey("history-version-history") as journey:
    app = journey.start_app_ready()
    path = journey.file("plan.md", FIRST)
    check(journey.run_program(path) == 0, "the file was handed to the running window")
    window = app.wait_for_frame("plan.md")
    reader = wait_for_reader_drawn(app)

    # Each change is followed by the window before the next is made: the version is taken when
    # the window reads the changed file. The second change marks more sections than the first.
    shown = None
    for text in (SECOND, THIRD):
        write(path, text)
        banner = app.find(lambda node: role(node) == "label" and (node.name or "").startswith("Updated.")
                          and node.name != shown, "the window to show the changed file", timeout=60)
        shown = banner.name

    app.choose_menu("File", "Version History\u2026", frame=window)
    app.find(lambda node: role(node) == "label" and node.name == "Version History", "the version history sheet")
    # A screen reader names the sheet's window by its title, not by its toolkit class.
    app.wait_for_frame("Version History")
    # Nor is any node of the sheet named after a toolkit class.
    check_no_toolkit_names(app.frame("Version History"), "the version history sheet")
    rows = wait_until(lambda: (lambda names: names if len(names) >= 3 else None)(row_names(app)),
                      what="three versions in the list")
    check(rows[0].endswith("Changed outside Ostrel MD") and rows[-1].endswith("Opened"),
          f"the versions are listed newest first: {rows}")
    # The sheet's preview shows the chosen version, the newest, with Show Changes on: what it
    # changed from the version before is marked as the sheet opens.
    preview = wait_for_reader_drawn(app, other_than=reader)
    # Nor of the sheet with its reader showing the version.
    check_no_toolkit_names(app.frame("Version History"), "the version history sheet showing a version")
    show_changes = app.find(lambda node: node.name == "Show Changes", "the Show Changes box")
    check(show_changes.getState().contains(pyatspi.STATE_CHECKED), "Show Changes is on")
    wait_until(lambda: change_marks(preview) > 10, timeout=60, what="the preview to mark the changed sections")
    screenshot(os.path.join(journey.artifacts, "history-version-history-sheet.png"))

    restore = choose_opened_version(app)
    press(restore)
    wait_until(lambda: read(path) == FIRST, what="the file to hold the first draft again")
    # The restore is a version of its own, newest in the list.
    wait_until(lambda: (lambda names: names and ", Restored" in names[0])(row_names(app)),
               what="the restored version at the top of the list")
    check(read(path) == FIRST, "the file holds the first draft byte for byte")

    more = app.find(lambda node: role(node) in ("push button", "toggle button") and node.name == "More",
                    "the sheet's More menu")
    press(more)
    item = app.find(lambda node: role(node) in ("menu item", "push button") and node.name == "Name This Version\u2026",
                    "the Name This Version… item")
    do_action(item, "click")
    field = app.find(lambda node: role(node) in ("text", "entry") and node.name == "Name", "the name field")
    field.queryEditableText().setTextContents(NAME)
    # Enter in the field gives the prompt's default answer, Save.
    press(field)
    key("Return")
    app.find(lambda node: role(node) == "list item" and (node.name or "").startswith(NAME + ", "),
             "the named version in the list")
    screenshot(os.path.join(journey.artifacts, "history-version-history-named.png"))

    close_sheet(app)
    check(read(path) == FIRST, "closing the sheet left the restored file as it was")

    # Undo brings back the third draft the file held before the restore, byte for byte.
    app.choose_menu("Edit", "Undo Restore Version", frame=window)
    wait_until(lambda: read_bytes(path) == THIRD.encode(), what="the file to hold the third draft again")

    # Another program writes the file between the restore's reading and writing it.
    app.choose_menu("File", "Version History\u2026", frame=window)
    app.find(lambda node: role(node) == "label" and node.name == "Version History", "the version history sheet")
    # On a busy machine the other program may wake only after the restore has written: then its
    # text simply follows the restore's, and the restore is tried again with it in the file.
    refused = None
    for _ in range(5):
        restore = choose_opened_version(app)
        writer = WriterOnRead(path)
        press(restore)
        refused = wait_until(lambda: find_all(app.accessible(), lambda node: role(node) == "label"
                                              and node.name == CHANGED) or (writer.late and "late"),
                             what="the message that nothing was written")
        other = writer.stop()
        if refused != "late":
            break
        wait_until(lambda: read_bytes(path) == other.encode(), what="the late program's text in the file")
    check(refused != "late", "the other program overtook the restore in one of five tries")
    check(other is not None, "the other program wrote while the restore ran")
    screenshot(os.path.join(journey.artifacts, "history-version-history-refused.png"))
    check(read_bytes(path) == other.encode(), "the file keeps the other program's text byte for byte")
    ok = app.find(lambda node: role(node) in ("push button", "label") and node.name == "OK", "the message's OK button")
    press(ok)
    # The window takes the other program's text in as a version of its own; the sheet lists it
    # once opened again.
    close_sheet(app)
    app.choose_menu("File", "Version History\u2026", frame=window)
    wait_until(lambda: (lambda names: names and names[0].endswith("Changed outside Ostrel MD")
                        and len(names) > len(rows))(row_names(app)),
               what="the other program's text as the newest version")
    check(read_bytes(path) == other.encode(), "nothing was written over the other program's text")

    # Restored once more, then the file is deleted: the undo cannot read it and says so.
    restore = choose_opened_version(app)
    press(restore)
    wait_until(lambda: read(path) == FIRST, what="the file to hold the first draft again")
    close_sheet(app)
    os.remove(path)
    app.choose_menu("Edit", "Undo Restore Version", frame=window)
    app.find(lambda node: role(node) == "label" and node.name == UNDO_FAILED, "the message that the undo failed")
    screenshot(os.path.join(journey.artifacts, "history-version-history-undo-failed.png"))
    check(not os.path.exists(path), "the failed undo wrote nothing")
