"""A file whose name is not UTF-8 (the byte 0xE9, "é" in Latin-1) opens from the command line
and from a watched folder. Its name shows as text (the byte replaced) in the window title, the
cards, both tables, the sidebar's tabs, the context menu, the rename prompt, the version history
and export sheets and the Moved and Missing notice, and the whole accessibility tree reads as a
screen reader reads it while the application runs on; the files themselves are read, trashed and
put back under their own names."""

import os
import sys

from ostrel_e2e import (Journey, again_until, check, do_action, has_room, is_chosen, role, screenshot, wait_for_reader_drawn,
                        wait_until, walk)

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "LibraryBrowser", "e2e"))
from library_support import centre_click, double_click, menu_item, press, right_click

RAW_NAME = b"caf\xe9.md"
# Never opened: a file of the watched folder alone.
OTHER_RAW_NAME = b"\xe9t\xe9.md"


def shown_forms(raw):
    """The bytes are no character of UTF-8; a Latin-1 locale reads them as "é"."""
    return (raw.decode("utf-8", "replace"), raw.decode("latin-1"))


SHOWN_NAMES = shown_forms(RAW_NAME)
ENTRY_ROLES = ("list item", "grid cell", "table cell", "button", "panel", "label", "group")


def read_whole_tree(app, what):
    """Asks every node of the application for its name, description and text, as a screen reader
    does, and gives the names seen; the application must live through it."""
    names = []
    for node in walk(app.accessible()):
        try:
            names.append(node.name)
            node.description
        except Exception:
            continue
        try:
            text = node.queryText()
        except Exception:
            continue
        try:
            text.getText(0, -1)
        except Exception:
            pass
    # A program that is going down may still be running; it answers no more.
    try:
        answered = app.accessible().get_child_count() > 0
    except Exception:
        answered = False
    check(answered and app.is_running(), f"the application runs on after its whole tree was read ({what})")
    return names


def shown_entry(app, what, names=SHOWN_NAMES):
    return app.find(lambda node: node.name in names and role(node) in ENTRY_ROLES and has_room(node), what)


def view(app, title):
    button = app.find(lambda node: node.name == title and role(node) in ("toggle button", "push button") and has_room(node),
                      f"the view picker's {title} button")
    again_until(lambda: centre_click(button), lambda: is_chosen(button), f"the {title} view to be chosen", timeout=8)


with Journey("shell-odd-file-name") as journey:
    folder = os.path.join(journey.scratch, "Odd")
    os.makedirs(folder, exist_ok=True)
    raw_path = os.path.join(os.fsencode(folder), RAW_NAME)
    with open(raw_path, "wb") as handle:
        handle.write(b"# Caf\xc3\xa9 notes\n\nRead from a file whose name is not text.\n")
    other_path = os.path.join(os.fsencode(folder), OTHER_RAW_NAME)
    with open(other_path, "wb") as handle:
        handle.write(b"# Summer\n")

    # From the command line: the window is titled by the name as text and shows the file.
    app = journey.start_app(os.fsdecode(raw_path))
    app.wait_until_ready()
    wait_until(lambda: next((frame for frame in app.frames() if frame.name in SHOWN_NAMES), None),
               what="a window titled by the file's name as text")
    # The splash would pass for the page's ink.
    app.dismiss_splash()
    wait_for_reader_drawn(app)
    read_whole_tree(app, "the file opened from the command line")
    screenshot(os.path.join(journey.artifacts, "shell-odd-file-name-opened.png"))

    # The sidebar's Recents list it.
    recents = app.find(lambda node: role(node) in ("push button", "toggle button") and node.name == "Recents" and has_room(node),
                       "the sidebar's Recents tab")
    again_until(lambda: centre_click(recents), lambda: is_chosen(recents), "the Recents tab to be chosen", timeout=8)
    shown_entry(app, "the file in Recents")
    read_whole_tree(app, "Recents")

    # Its folder, handed to the running application, is watched: its card is named as text.
    check(journey.run_program(folder) == 0, "the second start hands the folder over")
    add = app.find(lambda node: role(node) == "push button" and node.description == "addFolder.add",
                   "the Add Folder sheet's Add button")
    do_action(add, "click")
    library = app.find(lambda node: role(node) in ("push button", "toggle button") and node.name == "Library" and has_room(node),
                       "the sidebar's Library tab")
    again_until(lambda: centre_click(library), lambda: is_chosen(library), "the Library tab to be chosen", timeout=8)
    centre_click(app.find(lambda node: node.name == "Odd" and role(node) in ENTRY_ROLES + ("tree item", "table row")
                          and has_room(node), "the watched folder in the sidebar"))
    shown_entry(app, "the file's card")
    read_whole_tree(app, "the cards")
    screenshot(os.path.join(journey.artifacts, "shell-odd-file-name-cards.png"))
    for title in ("List with Previews", "List"):
        view(app, title)
        shown_entry(app, f"the file's row in {title}")
        read_whole_tree(app, title)
    folders = app.find(lambda node: role(node) in ("push button", "toggle button") and node.name == "Folders" and has_room(node),
                       "the sidebar's Folders tab")
    again_until(lambda: centre_click(folders), lambda: is_chosen(folders), "the Folders tab to be chosen", timeout=8)
    read_whole_tree(app, "Folders")

    # The row's context menu and its rename prompt show the name as text.
    again_until(lambda: right_click(shown_entry(app, "the file's row")), lambda: menu_item(app, "Rename\u2026", timeout=5),
                "the row's context menu")
    read_whole_tree(app, "the context menu")
    do_action(menu_item(app, "Rename\u2026"), "click")
    app.find(lambda node: role(node) == "text" and node.name == "Name", "the rename prompt's name field")
    messages = [f"Renames \u201c{name}\u201d on disk." for name in SHOWN_NAMES]
    check(any(name in messages for name in read_whole_tree(app, "the rename prompt")), "the rename prompt names the file as text")
    press(app, "Cancel", "the rename prompt's Cancel button")

    # Opened from the list, the file is read by its own name. The context menu chosen from without a
    # click in it leaves the double click whole to the row.
    again_until(lambda: double_click(lambda: shown_entry(app, "the file's row"), "the file's row"),
                lambda: next((frame for frame in app.frames() if frame.name in SHOWN_NAMES), None), "the file opened from the list",
                attempts=1, timeout=30)
    wait_for_reader_drawn(app)
    read_whole_tree(app, "the file opened from the list")

    # The version history and export sheets are titled by the name as text.
    window = next(frame for frame in app.frames() if frame.name in SHOWN_NAMES)
    app.choose_menu("File", "Version History\u2026", frame=window)
    app.find(lambda node: role(node) == "label" and node.name == "Version History", "the version history sheet")
    read_whole_tree(app, "the version history sheet")
    press(app, "Done", "the version history sheet's Done button")
    wait_until(lambda: not any(node.name == "Version History" for node in walk(app.accessible())),
               what="the version history sheet to close")
    app.choose_menu("File", "Export\u2026", frame=window)
    sheets = [f"Export \u201c{name}\u201d" for name in SHOWN_NAMES]
    wait_until(lambda: next((frame for frame in app.frames() if frame.name in sheets), None), what="the export sheet")
    read_whole_tree(app, "the export sheet")
    press(app, "Cancel", "the export sheet's Cancel button")
    wait_until(lambda: not any(frame.name in sheets for frame in app.frames()), what="the export sheet to close")
    check(os.path.exists(raw_path), "the file keeps its own name")
    check(sorted(os.listdir(os.fsencode(folder))) == sorted([RAW_NAME, OTHER_RAW_NAME]), "nothing else was written beside it")
    screenshot(os.path.join(journey.artifacts, "shell-odd-file-name-reopened.png"))

    # The other file, trashed from its row, is noticed under Moved and Missing by its name as
    # text; the undo brings it back under its own name.
    back = app.find(lambda node: node.name == "Back" and role(node) == "push button" and has_room(node), "the window's Back button")
    centre_click(back)
    again_until(lambda: centre_click(library), lambda: is_chosen(library), "the Library tab to be chosen again", timeout=8)
    other_names = shown_forms(OTHER_RAW_NAME)
    # Opened once, it is a document of the library, which notices where it went.
    again_until(lambda: double_click(lambda: shown_entry(app, "the other file's row", other_names), "the other file's row"),
                lambda: next((frame for frame in app.frames() if frame.name in other_names), None), "the other file opened")
    centre_click(app.find(lambda node: node.name == "Back" and role(node) == "push button" and has_room(node),
                          "the window's Back button"))
    again_until(lambda: right_click(shown_entry(app, "the other file's row", other_names)),
                lambda: menu_item(app, "Move to Trash", timeout=5), "the other row's context menu")
    do_action(menu_item(app, "Move to Trash"), "click")
    wait_until(lambda: not os.path.exists(other_path), what="the other file to leave its folder")
    app.find(lambda node: node.name == "Moved and Missing" and has_room(node), "the Moved and Missing section")
    shown_entry(app, "the other file's notice under Moved and Missing", other_names)
    read_whole_tree(app, "the notice")
    screenshot(os.path.join(journey.artifacts, "shell-odd-file-name-trashed.png"))
    app.choose_menu("Edit", "Undo Move to Trash")
    wait_until(lambda: os.path.exists(other_path), what="the other file back under its own name")
    read_whole_tree(app, "the undone trash")
