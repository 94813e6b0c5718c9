"""A document changed outside the application keeps each state as a version: the History sheet
lists them, restores the first one into the file, and names a version."""

import os
import re

from ostrel_e2e import Journey, check, click, do_action, extents, find_all, role, screenshot, wait_until

FIRST = "# Plan\n\nThe first draft.\n"
SECOND = "# Plan\n\nThe second draft, written elsewhere.\n"
THIRD = "# Plan, revised\n\nThe second draft, written elsewhere.\n\nWith one more line.\n"
NAME = "Before the rewrite"


def read(path):
    with open(path) as handle:
        return handle.read()


def write(path, text):
    # Written in place, as an editor that keeps the file's inode would.
    with open(path, "w") as handle:
        handle.write(text)


def row_names(app):
    # A version row is named by its time, then its kind; the outline beside the document lists
    # headings as rows too.
    return [node.name for node in find_all(app.accessible(), lambda node: role(node) == "list item"
                                            and re.match(r"\d{1,2}:\d{2}.*, ", node.name or ""))]


def press(button):
    x, y, width, height = extents(button)
    click(x + width // 2, y + height // 2)


with Journey("history-version-history") as journey:
    app = journey.start_app()
    app.wait_until_ready()
    app.wait_for_frame("Ostrel MD")
    app.dismiss_splash()
    path = journey.file("plan.md", FIRST)
    check(journey.run_program(path) == 0, "the file was handed to the running window")
    window = app.wait_for_frame("plan.md")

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
    rows = wait_until(lambda: (lambda names: names if len(names) >= 3 else None)(row_names(app)),
                      what="three versions in the list")
    check(rows[0].endswith("Changed outside Ostrel MD") and rows[-1].endswith("Opened"),
          f"the versions are listed newest first: {rows}")
    screenshot(os.path.join(journey.artifacts, "history-version-history-sheet.png"))

    opened = app.find(lambda node: role(node) == "list item" and (node.name or "").endswith(", Opened"),
                      "the version taken when the file was opened")
    press(opened)
    restore = app.find(lambda node: role(node) == "push button" and node.name == "Restore This Version",
                       "the Restore This Version button")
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
    # The prompt's answers are buttons named by the label they hold.
    save = app.find(lambda node: role(node) == "label" and node.name == "Save", "the name prompt's Save button")
    press(save)
    app.find(lambda node: role(node) == "list item" and (node.name or "").startswith(NAME + ", "),
             "the named version in the list")
    screenshot(os.path.join(journey.artifacts, "history-version-history-named.png"))

    done = app.find(lambda node: role(node) == "push button" and node.name == "Done", "the sheet's Done button")
    do_action(done, "click")
    wait_until(lambda: not find_all(app.accessible(), lambda node: role(node) == "label" and node.name == "Version History"),
               what="the version history sheet to close")
    check(read(path) == FIRST, "closing the sheet left the restored file as it was")
