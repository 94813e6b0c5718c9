"""In the List view, a row's context menu acts on the row that was right-clicked: with nothing
selected it shows, and with another row selected "Open" opens and "Move to Trash" trashes the
clicked row, which becomes the selection, never the selected one; Ctrl+Z in the table takes the
trash back. Ctrl+click adds a row to the selection and takes it out again, and a right-click inside
the selection acts on all of it. Shift+F10 and the Menu key open the same menu for the row with the
keyboard."""

import os

import pyatspi

from ostrel_e2e import Journey, again_until, check, do_action, has_room, is_chosen, key, role, screenshot, wait_until, walk

from library_support import (centre_click, choose_from_context_menu, ctrl_click, document, listed, menu_item, menu_item_now,
                             right_click, start_with_folder)


def selected_rows(app):
    """The documents of the table's selected rows, by the names their rows show."""
    names = set()
    for row in walk(app.accessible()):
        if role(row) == "table row" and row.getState().contains(pyatspi.STATE_SELECTED):
            names.update(node.name for node in walk(row, limit=8) if role(node) == "label" and node.name.endswith(".md"))
    return names

with Journey("library-table-menu") as journey:
    app, folder = start_with_folder(journey, "Drafts", {"deep.md": "# Deep\n", "other.md": "# Other\n",
                                                                "third.md": "# Third\n", "fourth.md": "# Fourth\n"})
    document(app, "deep.md")
    view_list = app.find(lambda node: node.name == "List" and role(node) in ("toggle button", "push button") and has_room(node),
                         "the view picker's List button")
    again_until(lambda: centre_click(view_list), lambda: is_chosen(view_list), "the List view to be chosen", timeout=8)
    app.find(lambda node: node.name == "Documents" and role(node) in ("table", "tree table") and has_room(node), "the table")

    # Nothing selected: the clicked row's menu shows, and opens that row.
    choose_from_context_menu(app, "other.md", "Open")
    app.wait_for_frame("other.md")
    back = app.find(lambda node: node.name == "Back" and role(node) == "push button" and has_room(node), "the window's Back button")
    centre_click(back)
    app.find(lambda node: node.name == "Documents" and role(node) in ("table", "tree table") and has_room(node), "the table again")

    # deep.md selected, other.md right-clicked: other.md becomes the selection and the menu is its.
    again_until(lambda: centre_click(document(app, "deep.md")), lambda: selected_rows(app) == {"deep.md"},
                "deep.md to be the selected row")
    again_until(lambda: right_click(document(app, "other.md")), lambda: menu_item(app, "Move to Trash", timeout=5),
                "other.md's context menu")
    wait_until(lambda: selected_rows(app) == {"other.md"}, what="the right-clicked row to become the selection")
    do_action(menu_item(app, "Move to Trash"), "click")
    wait_until(lambda: not os.path.exists(os.path.join(folder, "other.md")), what="other.md to leave the folder")
    wait_until(lambda: not listed(app, "other.md"), what="the table to drop other.md")
    check(os.path.exists(os.path.join(folder, "deep.md")), "deep.md, the selected row that was not clicked, stays in its folder")
    document(app, "deep.md")
    screenshot(os.path.join(journey.artifacts, "library-table-menu-trashed.png"))

    # Ctrl+Z with the keyboard in the table takes the trash back, as Edit › Undo Move to Trash would.
    again_until(lambda: centre_click(document(app, "deep.md")), lambda: selected_rows(app) == {"deep.md"},
                "deep.md to be the selected row before Ctrl+Z")
    key("ctrl+z")
    wait_until(lambda: os.path.exists(os.path.join(folder, "other.md")), what="Ctrl+Z in the table to bring other.md back")
    document(app, "other.md", timeout=60)

    # Ctrl+click adds a row to the selection and, again, takes it out; the others stay.
    again_until(lambda: centre_click(document(app, "deep.md")), lambda: selected_rows(app) == {"deep.md"},
                "deep.md to be the selected row again")
    ctrl_click(document(app, "third.md"))
    wait_until(lambda: selected_rows(app) == {"deep.md", "third.md"}, what="Ctrl+click to add third.md to the selection")
    ctrl_click(document(app, "fourth.md"))
    wait_until(lambda: selected_rows(app) == {"deep.md", "third.md", "fourth.md"}, what="Ctrl+click to add fourth.md")
    ctrl_click(document(app, "fourth.md"))
    wait_until(lambda: selected_rows(app) == {"deep.md", "third.md"}, what="Ctrl+click to take fourth.md out again")

    # A right-click inside the selection keeps it, and the menu is the selection's: the menu of
    # several documents, which has no commands for one file.
    again_until(lambda: right_click(document(app, "third.md")), lambda: menu_item(app, "Open", timeout=5),
                "the selection's context menu")
    check(selected_rows(app) == {"deep.md", "third.md"}, "a right-click inside the selection keeps the selection")
    check(menu_item_now(app, "Copy Paths") is not None and menu_item_now(app, "Rename\u2026") is None
          and menu_item_now(app, "Move to Trash") is None, "the menu acts on the selection, not on the clicked row alone")
    screenshot(os.path.join(journey.artifacts, "library-table-menu-selection.png"))
    key("Escape")
    wait_until(lambda: menu_item_now(app, "Open") is None, what="the menu to close")
    check(selected_rows(app) == {"deep.md", "third.md"}, "the selection stays once the menu closes")

    # From the keyboard: Shift+F10 opens the menu of the row with the keyboard, and the Menu key the
    # selection's when that row is in it.
    again_until(lambda: centre_click(document(app, "deep.md")), lambda: selected_rows(app) == {"deep.md"},
                "deep.md to be the selected row with the keyboard")
    key("shift+F10")
    menu_item(app, "Rename\u2026", timeout=30)
    check(selected_rows(app) == {"deep.md"}, "Shift+F10 keeps the selection")
    screenshot(os.path.join(journey.artifacts, "library-table-menu-keyboard.png"))
    key("Escape")
    wait_until(lambda: menu_item_now(app, "Rename\u2026") is None, what="the keyboard's menu to close")
    ctrl_click(document(app, "third.md"))
    wait_until(lambda: selected_rows(app) == {"deep.md", "third.md"}, what="Ctrl+click to add third.md, with the keyboard")
    key("Menu")
    menu_item(app, "Copy Paths", timeout=30)
    check(menu_item_now(app, "Rename\u2026") is None, "the Menu key's menu is the selection's")
    key("Escape")
    wait_until(lambda: menu_item_now(app, "Copy Paths") is None, what="the Menu key's menu to close")
