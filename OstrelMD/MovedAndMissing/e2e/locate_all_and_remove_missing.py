"""A folder's files are taken into the library. While the application is closed one of them is
moved with mv further than the application follows a file by itself, and another is deleted.
Both show under Moved and Missing; Locate All finds the moved one in the library's folder and
relinks it; Remove All Missing takes the deleted one out of the library, and Edit > Undo puts
it back in its project. A file deleted from a watched folder has no document of its own in the
library: its row offers only Clear, and Remove All Missing clears it too. One that was opened, and
so is a document of its own, is listed once, as a document that can be located. The second folder's
Add Folder sheet offers the project there is or a new one, each read by its text, and its picker is
described by the choice it shows."""

import os
import subprocess
import sys

import pyatspi

from ostrel_e2e import (Journey, check, check_choice_popup, choose_choice, description_now, do_action, find_first, has_room,
                        press as press_control, role, screenshot, wait_until)

from missing_support import NOT_FOUND, choose_from_popover, notice, notices, popover_titles

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "LibraryBrowser", "e2e"))
sys.path.insert(0, os.path.join(HERE, "..", "..", "Projects", "e2e"))
from library_support import listed, open_from_list, press  # noqa: E402
from projects_support import choose_row_until  # noqa: E402

OPTIONS = "Moved and Missing options"
FILES = ("moved.md", "gone.md", "kept.md")


def shot(journey, name):
    screenshot(os.path.join(journey.artifacts, f"locate-all-and-remove-missing-{name}.png"))


def start(journey, *arguments, showing="Ostrel MD"):
    app = journey.start_app(*arguments)
    app.wait_until_ready()
    app.wait_for_frame(showing)
    first = app.find(lambda node: role(node) == "push button" and node.description in ("splash.close", "addFolder.add"),
                     "the splash or the Add Folder sheet") if arguments else None
    if first is None or first.description == "splash.close":
        app.dismiss_splash()
    return app


with Journey("locate-all-and-remove-missing") as journey:
    library = os.path.join(journey.scratch, "Library")
    drafts = os.path.join(library, "Work", "2026", "Spring", "Drafts")
    shelf = os.path.join(library, "Shelf")
    os.makedirs(drafts, exist_ok=True)
    os.makedirs(shelf, exist_ok=True)
    inbox = os.path.join(journey.scratch, "Inbox")
    os.makedirs(inbox, exist_ok=True)
    for name in ("note.md", "idea.md"):
        with open(os.path.join(inbox, name), "w") as handle:
            handle.write(f"# {name}\n")
    for name in FILES:
        with open(os.path.join(drafts, name), "w") as handle:
            handle.write(f"# {name}\n\nThe text of {name}, which only this file holds.\n")

    # Every markdown file of the folder becomes a document of a project named after it.
    app = start(journey, library)
    each = app.find(lambda node: (node.name or "").startswith("All its markdown files"),
                    "the Add Folder sheet's All its markdown files choice")
    press_control(each)
    wait_until(lambda: each.getState().contains(pyatspi.STATE_CHECKED), what="the choice to be taken")
    add = app.find(lambda node: role(node) == "push button" and node.description == "addFolder.add",
                   "the Add Folder sheet's Add button")
    do_action(add, "click")
    wait_until(lambda: all(listed(app, name) for name in FILES), what="the folder's files in the list")
    app.choose_menu("File", "Quit")
    app.process.wait(timeout=30)

    # A second folder, watched as the Add Folder sheet proposes.
    app = start(journey, inbox)
    add = app.find(lambda node: role(node) == "push button" and node.description == "addFolder.add",
                   "the Add Folder sheet's Add button")
    # Its project picker offers the project there is beside a new one, each choice read by its text;
    # the button that takes the keyboard is described by the choice it shows, as that changes.
    picker = app.find(lambda node: node.description == "addFolder.project" and role(node) == "combo box",
                      "the Add Folder sheet's project picker")
    button = find_first(picker, lambda node: role(node) in ("push button", "toggle button"))
    choices = check_choice_popup(app, picker, "the Add Folder sheet's project picker",
                                 os.path.join(journey.artifacts, "locate-all-and-remove-missing-project-picker-open.png"))
    check(choices == ["Library", "New Project “Inbox”"], f"the picker offers the project there is, then a new one: {choices}")
    proposed = description_now(button)
    check(button.name == "Project" and proposed in choices,
          f"the picker's button is read by its name and the choice proposed: {(button.name, proposed)}")
    other = next(choice for choice in choices if choice != proposed)
    for choice in (other, proposed):
        choose_choice(picker, choice, "the project picker")
        wait_until(lambda: description_now(button) == choice, what=f"the picker's button described by {choice!r}")
    do_action(add, "click")
    wait_until(lambda: listed(app, "note.md"), what="the watched folder's files in the list")
    open_from_list(app, "idea.md")
    app.choose_menu("File", "Quit")
    app.process.wait(timeout=30)

    # Moved four folders away within the library's folder, and deleted; one watched file deleted.
    check(subprocess.run(["mv", os.path.join(drafts, "moved.md"), shelf]).returncode == 0, "mv moved the file")
    os.remove(os.path.join(drafts, "gone.md"))
    os.remove(os.path.join(inbox, "note.md"))
    os.remove(os.path.join(inbox, "idea.md"))

    # The window opens again on the document it showed at quitting.
    app = start(journey, showing="idea.md")
    for name in ("moved.md", "gone.md", "note.md", "idea.md"):
        app.find(lambda node: (node.name or "").startswith(f"{name}. {NOT_FOUND}."), f"{name} under Moved and Missing")
    # A row's relative time goes on while the row stands, with nothing else changing.
    first = notice(app, "gone.md")
    wait_until(lambda: notice(app, "gone.md") not in (None, first), timeout=30,
               what=f"gone.md's relative time to move on from '{first}'")
    # The watched folder's review and the document's own check both saw idea.md go.
    check(len(notices(app, "idea.md")) == 1, "the opened watched file is listed once")
    check(notice(app, "kept.md") is None, "the file left in place is not under Moved and Missing")
    choose_row_until(app, "Library", lambda: listed(app, "kept.md"), "the Library project's documents")
    shot(journey, "missing")
    check(popover_titles(app, "Actions for gone.md")[0] == "Locate\u2026", "a missing document can be located")
    check(popover_titles(app, "Actions for note.md") == ["Clear"], "a missing watched file can only be cleared")
    check(popover_titles(app, "Actions for idea.md")[0] == "Locate\u2026", "an opened watched file can be located")

    # Locate All: the moved file is the one sure match; the deleted one is not found.
    choose_from_popover(app, OPTIONS, "Locate All\u2026")
    app.wait_for_frame("Locate All")
    relink = app.find(lambda node: role(node) == "push button" and node.name == "Relink 1 File"
                      and node.getState().contains(pyatspi.STATE_SENSITIVE),
                      "the sheet's Relink 1 File button", timeout=60)
    app.find(lambda node: node.name == f"moved.md, {shelf}", "the moved file among the sure matches")
    app.find(lambda node: role(node) == "label" and node.name == "Not found", "the count of files not found")
    shot(journey, "locate-all")
    do_action(relink, "click")
    wait_until(lambda: notice(app, "moved.md") is None, what="moved.md to leave Moved and Missing")
    check(notice(app, "gone.md") is not None, "the deleted file is still missing")

    # Remove All Missing, confirmed, then Edit > Undo.
    choose_from_popover(app, OPTIONS, "Remove All Missing\u2026")
    app.find(lambda node: (node.name or "") == "Remove 2 missing files from the library?",
             "the Remove All Missing confirmation")
    press(app, "Remove All Missing", "the confirmation's Remove All Missing button")
    wait_until(lambda: notice(app, "gone.md") is None, what="gone.md to leave Moved and Missing")
    check(notice(app, "idea.md") is None, "the opened watched file leaves Moved and Missing with it")
    check(notice(app, "note.md") is None, "the missing watched file's notice is cleared with them")
    wait_until(lambda: not listed(app, "gone.md"), what="gone.md to leave the library")
    check(listed(app, "moved.md") and listed(app, "kept.md"), "the other documents stay in the library")
    shot(journey, "removed")

    app.choose_menu("Edit", "Undo Remove All Missing")
    wait_until(lambda: listed(app, "gone.md"), what="Undo to put gone.md back in the library")
    check(notice(app, "gone.md") is None, "the notice stays cleared after the undo")
    shot(journey, "undone")

    # A folder added later with all its markdown files: each file's front-matter tags show on its
    # card as it comes into the library, not once it has been opened.
    almanac = os.path.join(journey.scratch, "Almanac")
    os.makedirs(almanac, exist_ok=True)
    with open(os.path.join(almanac, "tides.md"), "w") as handle:
        handle.write("---\ntags: seasonal\n---\n# Tides\n")
    check(journey.run_program(almanac) == 0, "the folder was handed to the window")
    each = app.find(lambda node: (node.name or "").startswith("All its markdown files") and has_room(node),
                    "the Add Folder sheet's All its markdown files choice")
    press_control(each)
    wait_until(lambda: each.getState().contains(pyatspi.STATE_CHECKED), what="the choice to be taken")
    add = app.find(lambda node: role(node) == "push button" and node.description == "addFolder.add" and has_room(node),
                   "the Add Folder sheet's Add button")
    do_action(add, "click")
    wait_until(lambda: listed(app, "tides.md"), what="the added folder's file in the list")
    app.find(lambda node: (node.name or "").startswith("Labels: ") and "seasonal" in node.name and has_room(node),
             "tides.md's card showing its tag from the file", timeout=30)
    shot(journey, "added-with-tags")
