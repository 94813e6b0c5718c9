"""Rename… from the document list's context menu renames the file on disk and the list shows the
new name; Edit > Undo Rename puts the old name back on disk (an undone file command is not redone); Move
to Trash then takes it out of the list and puts the file in the trash, and Ctrl+Z in the list brings
it back."""

import os

import pyatspi
from ostrel_e2e import Journey, again_until, check, find_all, has_room, key, role, screenshot, wait_until

from library_support import centre_click, choose_from_context_menu, document, listed, press, set_text, start_with_folder


def redo_item(app):
    found = find_all(app.accessible(), lambda node: role(node) == "menu item" and node.name.startswith("Redo")
                     and has_room(node))
    return found[0] if found else None

with Journey("library-rename-from-list") as journey:
    app, folder = start_with_folder(journey, "Notes", {"alpha.md": "# Alpha\n", "beta.md": "# Beta\n"})
    document(app, "alpha.md")
    screenshot(os.path.join(journey.artifacts, "library-rename-from-list-listed.png"))

    choose_from_context_menu(app, "alpha.md", "Rename\u2026")
    field = app.find(lambda node: role(node) == "text" and node.name == "Name", "the rename prompt's name field")
    # As in the file manager, the name is selected without its extension, so typing keeps ".md".
    wait_until(lambda: field.queryText().getSelection(0) == (0, 5), what="the name field to select \"alpha\"")
    set_text(field, "gamma.md")
    screenshot(os.path.join(journey.artifacts, "library-rename-from-list-prompt.png"))
    press(app, "Rename", "the rename prompt's Rename button")

    wait_until(lambda: os.path.exists(os.path.join(folder, "gamma.md")), what="gamma.md on disk")
    check(not os.path.exists(os.path.join(folder, "alpha.md")), "alpha.md is gone from the folder")
    document(app, "gamma.md")
    wait_until(lambda: not listed(app, "alpha.md"), what="the list to drop alpha.md")

    # The rename is on the window's undo list, reached from the Edit menu under its name.
    app.choose_menu("Edit", "Undo Rename")
    wait_until(lambda: os.path.exists(os.path.join(folder, "alpha.md")), what="alpha.md back on disk")
    check(not os.path.exists(os.path.join(folder, "gamma.md")), "gamma.md is gone after the undo")
    document(app, "alpha.md")
    # An undone file command cannot be redone: the Edit menu's Redo is off.
    title = app.find(lambda node: role(node) == "menu item" and node.name == "Edit", "the Edit menu")
    again_until(lambda: centre_click(title), lambda: redo_item(app), "the Edit menu's Redo")
    wait_until(lambda: not redo_item(app).getState().contains(pyatspi.STATE_SENSITIVE),
               what="Redo to be off with nothing to redo")
    screenshot(os.path.join(journey.artifacts, "library-rename-from-list-no-redo.png"))
    key("Escape")
    check(os.path.exists(os.path.join(folder, "alpha.md")), "alpha.md stays where the undo put it")

    # Renamed again, for the trash below.
    choose_from_context_menu(app, "alpha.md", "Rename\u2026")
    field = app.find(lambda node: role(node) == "text" and node.name == "Name", "the rename prompt's name field")
    set_text(field, "gamma.md")
    press(app, "Rename", "the rename prompt's Rename button")
    wait_until(lambda: os.path.exists(os.path.join(folder, "gamma.md")), what="gamma.md on disk again")
    document(app, "gamma.md")

    choose_from_context_menu(app, "gamma.md", "Move to Trash")
    wait_until(lambda: not listed(app, "gamma.md"), what="the list to drop gamma.md")
    check(not os.path.exists(os.path.join(folder, "gamma.md")), "gamma.md left the folder")
    trash = os.path.join(os.environ.get("XDG_DATA_HOME", os.path.expanduser("~/.local/share")), "Trash", "files")
    wait_until(lambda: os.path.exists(trash) and any(name.startswith("gamma") for name in os.listdir(trash)),
               what="gamma.md in the trash")
    document(app, "beta.md")
    screenshot(os.path.join(journey.artifacts, "library-rename-from-list-trashed.png"))

    # Ctrl+Z with the keyboard in the list takes the trash back, as Edit › Undo Move to Trash would.
    centre_click(document(app, "beta.md"))
    key("ctrl+z")
    wait_until(lambda: os.path.exists(os.path.join(folder, "gamma.md")), what="Ctrl+Z in the list to bring gamma.md back")
    document(app, "gamma.md", timeout=60)
