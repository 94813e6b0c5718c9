"""Steps the library journeys share: a folder of markdown files added to the library from the
command line, and the document list's context menu."""

import os

from ostrel_e2e import (again_until, check, click, do_action, find_all, has_action, pointer_to, role, wait_until, xdotool,
                        settled_extents)

MENU_ROLES = ("menu item", "check menu item", "radio menu item", "push button")


def start_with_folder(journey, name, files):
    """Starts the application on a folder holding `files` (name to text) and adds it as the
    Add Folder sheet proposes; gives the application and the folder's path."""
    folder = os.path.join(journey.scratch, name)
    os.makedirs(folder, exist_ok=True)
    for file, text in files.items():
        with open(os.path.join(folder, file), "w") as handle:
            handle.write(text)
    app = journey.start_app(folder)
    app.wait_until_ready()
    app.wait_for_frame("Ostrel MD")
    # The splash shows only when the start is quick enough to be ahead of the sheet.
    first = app.find(lambda node: role(node) == "push button" and node.description in ("splash.close", "addFolder.add"),
                     "the splash or the Add Folder sheet")
    if first.description == "splash.close":
        app.dismiss_splash()
    add = app.find(lambda node: role(node) == "push button" and node.description == "addFolder.add",
                   "the Add Folder sheet's Add button")
    do_action(add, "click")
    if find_all(app.accessible(), lambda node: node.description == "splash.close"):
        app.dismiss_splash()
    return app, folder


def document(app, name, timeout=30):
    """The document list's entry for `name`."""
    return app.find(lambda node: node.name == name and role(node) in ("list item", "grid cell", "table cell",
                                                                       "button", "panel", "label", "group")
                    and node.description != "library.project", f"the list's entry '{name}'", timeout=timeout)


def listed(app, name):
    application = app.accessible()
    return bool(application and find_all(application, lambda node: node.name == name and role(node) in (
        "list item", "grid cell", "table cell", "button", "panel", "group")))


# How long the entry a double click is aimed at must stay the same row in the same place.
DOUBLE_CLICK_STEADY = 0.6


def double_click(accessible, what=None):
    """A double click on the entry; `accessible` may be a function that finds it at each look."""
    x, y, width, height = settled_extents(accessible, what=what, steady_for=DOUBLE_CLICK_STEADY)
    xdotool(*pointer_to(x + width // 2, y + height // 2), "sleep", "0.3",
            "click", "--repeat", "2", "--delay", "120", "1")


def open_from_list(app, name):
    """Opens the document from its entry in the list, as a person does, and waits for the window
    to show it; a double click lost while the window settles is given again."""
    return again_until(lambda: double_click(lambda: document(app, name), f"the entry {name}"), lambda: app.frame(name),
                       f"a window titled '{name}'")


def right_click(accessible):
    x, y, width, height = settled_extents(accessible)
    xdotool(*pointer_to(x + width // 2, y + height // 2), "sleep", "0.3",
            "mousedown", "3", "sleep", "0.15", "mouseup", "3")


def ctrl_click(accessible):
    """A click with Ctrl held, as a person adds a row to a selection. Not repeated: a second one
    would take the row out again."""
    x, y, width, height = settled_extents(accessible)
    xdotool(*pointer_to(x + width // 2, y + height // 2), "sleep", "0.3", "keydown", "Control_L", "sleep", "0.15",
            "mousedown", "1", "sleep", "0.1", "mouseup", "1", "sleep", "0.15", "keyup", "Control_L")


def menu_item_now(app, name):
    """The menu item `name` with its click action, or None."""
    application = app.accessible()
    matches = find_all(application, lambda node: role(node) in MENU_ROLES and node.name == name
                       and has_action(node, "click")) if application else []
    return matches[0] if matches else None


def menu_item(app, name, timeout=10):
    return wait_until(lambda: menu_item_now(app, name), timeout=timeout, what=f"the menu item '{name}'")


def open_menu_for(app, opener, name, timeout=5):
    """Does `opener` (a click that opens a menu) until the menu shows its item `name`, and gives
    the item: a click lost while the window settles is given again, as a person would."""
    return again_until(opener, lambda: menu_item_now(app, name), f"the menu item '{name}'", timeout=timeout)


def choose_from_context_menu(app, entry_name, *path):
    """Opens the context menu of the list's entry and chooses the items of `path` in turn; a
    click lost while the window settles is given again, as a person would."""
    open_menu_for(app, lambda: right_click(document(app, entry_name)), path[0])
    for name in path:
        item = menu_item(app, name)
        do_action(item, "click")


def set_text(field, text):
    check(field.queryEditableText().setTextContents(text), f"the field took '{text}'")


def press(app, name, what):
    try:
        # A message dialog's buttons are named by their label, once, as every button is.
        button = app.find(lambda node: role(node) in ("push button", "button") and node.name == name,
                          what, timeout=10)
    except Exception:
        for node in find_all(app.accessible(), lambda node: role(node) in ("push button", "button", "dialog", "alert")):
            print("seen:", role(node), repr(node.name), repr(node.description))
        raise
    do_action(button, "click")


def centre(node, what=None):
    """The middle of the node on the screen. `node` may be a function that finds it at each look,
    with `what` saying what it finds."""
    x, y, width, height = settled_extents(node, what=what)
    return x + width // 2, y + height // 2


def centre_click(node, what=None):
    click(*centre(node, what))


def open_github_sheet(app):
    """The sidebar's Add menu, then its "Open from GitHub…" item; gives the sheet once it shows."""
    add = app.find(lambda node: node.name == "Add" and role(node) in ("push button", "toggle button", "button"),
                   "the sidebar's Add button")
    do_action(open_menu_for(app, lambda: centre_click(add), "Open from GitHub\u2026", timeout=10), "click")
    return app.find(lambda node: node.name == "Open from GitHub" and role(node) in ("frame", "dialog"), "the sheet")


def new_project(app, name):
    """New Project… from the sidebar's add menu, named `name`; waits for its row."""
    add = app.find(lambda node: role(node) in ("push button", "toggle button") and node.name == "Add"
                   and node.description == "Add", "the sidebar's add menu")
    do_action(open_menu_for(app, lambda: centre_click(add), "New Project\u2026"), "click")
    field = app.find(lambda node: role(node) == "text" and node.name == "Name", "the new project's name field")
    set_text(field, name)
    press(app, "Create", "the new project prompt's Create button")
