"""In the List view, a row's context menu acts on the row that was right-clicked: with nothing
selected it shows, and with another row selected "Open" opens and "Move to Trash" trashes the
clicked row, never the selected one."""

import os

from ostrel_e2e import Journey, again_until, check, has_room, is_chosen, role, screenshot, wait_until

from library_support import centre_click, choose_from_context_menu, document, listed, start_with_folder

with Journey("library-table-menu") as journey:
    app, folder = start_with_folder(journey, "Drafts", {"deep.md": "# Deep\n", "other.md": "# Other\n"})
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

    # deep.md selected, other.md right-clicked: the menu is other.md's.
    centre_click(document(app, "deep.md"))
    choose_from_context_menu(app, "other.md", "Move to Trash")
    wait_until(lambda: not os.path.exists(os.path.join(folder, "other.md")), what="other.md to leave the folder")
    wait_until(lambda: not listed(app, "other.md"), what="the table to drop other.md")
    check(os.path.exists(os.path.join(folder, "deep.md")), "deep.md, the selected row that was not clicked, stays in its folder")
    document(app, "deep.md")
    screenshot(os.path.join(journey.artifacts, "library-table-menu-trashed.png"))
