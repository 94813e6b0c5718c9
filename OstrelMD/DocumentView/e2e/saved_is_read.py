"""A document edited and saved in the window is what its reader has read: when the library looks
at the folder again, Recents marks as changed since last read the document another program
changed, and not the one saved in the window."""

import os

from ostrel_e2e import Journey, check, do_action, file_text, find_all, has_room, key, role, screenshot, type_text, \
    wait_until

from pane_steps import button, choose_mode, click_into, open_from_list, source_editor, start_with_folder, text_of

HERON = "# Heron\n\nThe heron waits.\n"
WREN = "# Wren\n\nSmall and loud.\n"
CHANGED = ", Changed since you last read it"


def recents_rows(app):
    return [node.name for node in find_all(app.accessible(), lambda node: role(node) == "list item"
                                            and (node.name or "").startswith(("heron.md", "wren.md")) and has_room(node))]


with Journey("pane-saved-is-read") as journey:
    app, folder = start_with_folder(journey, "Birds", {"heron.md": HERON, "wren.md": WREN})
    heron = os.path.join(folder, "heron.md")
    # Both read once.
    open_from_list(app, "wren.md")
    do_action(button(app, "Back"), "click")
    open_from_list(app, "heron.md")

    # heron.md is edited and saved in the window.
    choose_mode(app, "Split")
    editor = source_editor(app)
    wait_until(lambda: text_of(editor).startswith("# Heron"), what="the editor to hold heron.md")
    click_into(editor)
    type_text(" It caught a fish.")
    wait_until(lambda: "It caught a fish." in text_of(editor), what="the typing in the editor")
    key("ctrl+s")
    wait_until(lambda: "It caught a fish." in file_text(heron), what="the saved text on disk")

    # Another program changes wren.md, which no window shows.
    with open(os.path.join(folder, "wren.md"), "w") as handle:
        handle.write(WREN + "\nIt sang at dawn.\n")
    tab = app.find(lambda node: role(node) in ("push button", "toggle button") and node.name == "Recents"
                   and has_room(node), "the sidebar's Recents tab")
    do_action(tab, "click")
    wait_until(lambda: "wren.md" + CHANGED in recents_rows(app), timeout=90,
               what="Recents to mark wren.md as changed since it was read")
    screenshot(os.path.join(journey.artifacts, "pane-saved-is-read-recents.png"))
    rows = recents_rows(app)
    check("heron.md" in rows and "heron.md" + CHANGED not in rows,
          f"the document saved in the window is not marked as changed since read: {rows}")
