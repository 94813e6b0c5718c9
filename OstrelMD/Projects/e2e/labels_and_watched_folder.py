"""Two documents get a label from the list's Labels submenu; the list's Labels menu narrows it to
them; renaming the label in the sidebar keeps the filter, now under the new name. Then a folder
is added to a project as a watched folder through its Add Folder… item, the folder chooser and
the Add Folder sheet, and its documents are listed. One of them, open and renamed inside the
folder by another program, is followed there without a notice."""

import os

import pyatspi

from ostrel_e2e import (note_lost, Journey, check, do_action, find_all, has_room, key, press as press_control, role,
                        screenshot, type_text, pointer_to, wait_until, xdotool)

from projects_support import (choose_from_document_menu, choose_from_row_menu, choose_row_until, shown_menu_item,
                              sidebar_row)
from library_support import centre, listed, open_from_list, press, set_text, start_with_folder


def shot(journey, name):
    screenshot(os.path.join(journey.artifacts, f"projects-labels-and-watched-folder-{name}.png"))


def filter_bar_text(app, text):
    return app.find(lambda node: role(node) == "label" and node.name == text and has_room(node),
                    f"the filter bar's '{text}'")


def choose_filter(app, name):
    """Chooses a label in the list's Labels menu."""
    button = app.find(lambda node: role(node) in ("toggle button", "push button", "button") and node.name == "Labels"
                      and has_room(node), "the list's Labels menu")
    for attempt in range(4):
        press_control(button)
        try:
            item = shown_menu_item(app, name, timeout=5)
            break
        except Exception:
            note_lost(f"the Labels menu's item '{name}'")
            if attempt == 3:
                raise
    do_action(item, "click")


def in_recents(app, name):
    return any(role(node) in ("list item", "push button", "label") and has_room(node)
               for node in find_all(app.accessible(), lambda node: node.name == name))


def only_listed(app, shown, hidden):
    return all(listed(app, name) for name in shown) and not any(listed(app, name) for name in hidden)


with Journey("projects-labels-and-watched-folder") as journey:
    app, folder = start_with_folder(journey, "Notes", {"alpha.md": "# Alpha\n", "beta.md": "# Beta\n",
                                                       "gamma.md": "# Gamma\n"})
    choose_row_until(app, "Notes", lambda: only_listed(app, ("alpha.md", "beta.md", "gamma.md"), ()),
                     "the folder's documents")

    # A new label on alpha.md, then the same label on beta.md.
    choose_from_document_menu(app, "alpha.md", "Labels", "New Label\u2026")
    name = app.find(lambda node: role(node) == "text" and node.description == "newLabel.name", "the New Label sheet's name")
    set_text(name, "Urgent")
    press(app, "Create", "the New Label sheet's Create button")
    sidebar_row(app, "Urgent, 1")
    choose_from_document_menu(app, "beta.md", "Labels", "Urgent")
    sidebar_row(app, "Urgent, 2")

    # The list's Labels menu keeps the two.
    choose_filter(app, "Urgent")
    filter_bar_text(app, "Filtered by Urgent")
    wait_until(lambda: only_listed(app, ("alpha.md", "beta.md"), ("gamma.md",)), what="the list narrowed to the label")
    shot(journey, "filtered")

    # Renamed in the sidebar, the label stays the filter, under its new name.
    choose_from_row_menu(app, "Urgent, 2", "Rename\u2026")
    field = app.find(lambda node: role(node) == "text" and node.name == "Name" and has_room(node),
                     "the rename prompt's name field")
    set_text(field, "Today")
    press(app, "Rename", "the rename prompt's Rename button")
    sidebar_row(app, "Today, 2")
    filter_bar_text(app, "Filtered by Today")
    check(only_listed(app, ("alpha.md", "beta.md"), ("gamma.md",)), "the list stays narrowed to the label")
    shot(journey, "renamed")

    # Add Folder… on the project: the folder chooser, then the sheet, which watches the folder.
    letters = os.path.join(journey.scratch, "Letters")
    os.makedirs(letters, exist_ok=True)
    for file in ("delta.md", "epsilon.md"):
        journey.file(os.path.join("Letters", file), f"# {file}\n")
    choose_from_row_menu(app, "Notes", "Add Folder\u2026")
    # The chooser has no title bar without a window manager; its Open button says it is up.
    chooser_open = app.find(lambda node: role(node) in ("push button", "label") and node.name == "Open" and has_room(node),
                            "the folder chooser's Open button", timeout=60)
    # Keys go to the window under the pointer on the private desktop.
    x, y = centre(chooser_open)
    xdotool(*pointer_to(max(x - 300, 5), max(y - 100, 5)))
    key("ctrl+l")
    type_text(letters + "/")
    shot(journey, "chooser")
    key("Return")
    # Return opens the folder, or takes it at once; Select takes the folder that is open.
    shown = app.find(lambda node: role(node) in ("push button", "label") and has_room(node) and (
        node.description == "addFolder.add" or node.name in ("Select", "Open")),
        "the Add Folder sheet or the chooser's Select button", timeout=60)
    if shown.description != "addFolder.add":
        press_control(shown)
    add = app.find(lambda node: role(node) == "push button" and node.description == "addFolder.add" and has_room(node),
                   "the Add Folder sheet's Add button", timeout=60)
    watch = app.find(lambda node: node.name.startswith("Just the folder") and has_room(node),
                     "the sheet's Just the folder choice")
    check(watch.getState().contains(pyatspi.STATE_CHECKED), "the sheet proposes to watch the folder")
    shot(journey, "sheet")
    do_action(add, "click")

    sidebar_row(app, "Letters")
    choose_row_until(app, "Letters", lambda: only_listed(app, ("delta.md", "epsilon.md"), ("alpha.md", "gamma.md")),
                     "the watched folder's documents")
    shot(journey, "watched")

    # A document of the watched folder, open and renamed by another program inside the folder: the
    # window and Recents follow it, and Moved and Missing says nothing of it, as for a file not open.
    open_from_list(app, "delta.md")
    tab = app.find(lambda node: role(node) in ("push button", "toggle button") and node.name == "Recents"
                   and has_room(node), "the sidebar's Recents tab")
    do_action(tab, "click")
    wait_until(lambda: in_recents(app, "delta.md"), what="delta.md among the recent files")
    os.rename(os.path.join(letters, "delta.md"), os.path.join(letters, "river delta.md"))
    app.wait_for_frame("river delta.md", timeout=60)
    wait_until(lambda: in_recents(app, "river delta.md"), timeout=60,
               what="the recent files to show the renamed file")
    tab = app.find(lambda node: role(node) in ("push button", "toggle button") and node.name == "Library"
                   and has_room(node), "the sidebar's Library tab")
    do_action(tab, "click")
    sidebar_row(app, "Letters")
    shot(journey, "renamed-inside")
    told = [node.name for node in find_all(app.accessible(), lambda node: "delta.md. " in (node.name or ""), limit=400)]
    check(not told, f"a rename inside the watched folder is not told: {told}")
