"""The sidebar's project tree keeps its rows when the library changes: a file that comes into a
watched folder leaves the project's, the folder's and the other files' rows the very same ones
(their accessible objects). A file row of a watched folder is not chosen in the list: a click opens
its document and lights no row, before the change and after it. The keyboard reaches such rows as
any list's rows (End, Home, Tab, Page Down, the arrow keys) without lighting them, a screen reader
meets each as a tree item named after its file, Enter opens the file, and past the last one the
next row is chosen. In the Folders tab the folder's row, once chosen, stays lit when a file that
comes into the folder makes the tab's list anew."""

import os

import pyatspi

from ostrel_e2e import (Journey, again_until, check, click, do_action, extents, find_all, fresh_states, has_action, has_room,
                        key, role, screen_pixels, screenshot, wait_until)

from projects_support import choose_row_until, in_folders_tab, new_project, sidebar_row, sidebar_rows
from library_support import centre, start_with_folder


def sidebar_entry(node):
    """The list item of the sidebar's tree that holds the node: what selection is a state of."""
    for _ in range(6):
        if node is None or role(node) == "list item":
            return node
        node = node.get_parent()
    return None


def sidebar_entries(app, names):
    """The tree's list items showing `names`, by name and, for rows of one name, top to bottom."""
    found = {}
    for name in names:
        items = {}
        for row in sidebar_rows(app, name):
            item = sidebar_entry(row)
            if item is not None:
                items[item.path] = extents(item)[1]
        for index, path in enumerate(sorted(items, key=items.get)):
            found[(name, index)] = path
    return found


def lit(app, name):
    return any(fresh_states(item).contains(pyatspi.STATE_SELECTED)
               for item in (sidebar_entry(row) for row in sidebar_rows(app, name)) if item is not None)


def holds_keyboard(app, name):
    """Whether the keyboard is in the sidebar's row `name` (its list item or a widget inside)."""
    return any(find_all(item, lambda node: node.getState().contains(pyatspi.STATE_FOCUSED))
               for item in (sidebar_entry(row) for row in sidebar_rows(app, name)) if item is not None)


def ringed(app, name):
    """Whether the sidebar's row `name` shows the keyboard's ring: accent-coloured lines inside
    its item (nothing else of a row is in that colour)."""
    screen_width, screen_height, rgb = screen_pixels()
    for item in (sidebar_entry(row) for row in sidebar_rows(app, name)):
        if item is None:
            continue
        x, y, width, height = extents(item)
        for row in range(max(y, 0), min(y + height, screen_height)):
            for column in range(max(x + 10, 0), min(x + width - 10, screen_width), 4):
                offset = (row * screen_width + column) * 3
                if rgb[offset + 2] > rgb[offset] + 40:
                    return True
    return False


def keyboard_row(app):
    """The role and name of the node of the Projects list that holds the keyboard."""
    lists = find_all(app.accessible(), lambda node: node.name == "Projects" and role(node) == "list")
    held = [node for each in lists for node in find_all(each, lambda node: fresh_states(node).contains(pyatspi.STATE_FOCUSED))]
    return (role(held[0]), held[0].name) if held else None


def expand_folder_row(app, name):
    """Opens the sidebar row of the watched folder `name` (the lower of the project's and the
    folder's rows), through the expander's own action."""
    def expander_of(node):
        for _ in range(4):
            if node is None or role(node) == "list item":
                return None
            if has_action(node, "listitem.expand"):
                return node
            node = node.get_parent()
        return None

    def closed():
        rows = [expander for expander in (expander_of(row) for row in sidebar_rows(app, name))
                if expander is not None and not fresh_states(expander).contains(pyatspi.STATE_EXPANDED)]
        return max(rows, key=lambda expander: extents(expander)[1]) if rows else None
    do_action(wait_until(closed, what=f"the closed row of the folder {name}"), "listitem.expand")


def folders_tab_entries(app, folder):
    """The list items of the Folders tab that show the folder at `folder` (named by its path, the
    home folder and the middle of the path abbreviated)."""
    rows = in_folders_tab(app, lambda node: (node.name or "").endswith("/" + os.path.basename(folder))
                          and role(node) != "label")
    return [item for item in (sidebar_entry(row) for row in rows) if item is not None]


def in_folders_tab_shown(app, name):
    """Whether the Folders tab shows a row titled `name`."""
    return bool(in_folders_tab(app, lambda node: node.name == name and role(node) == "label"))


def expander_in(item):
    """The node of a list item that opens its row, or None."""
    found = find_all(item, lambda node: has_action(node, "listitem.expand")) if item is not None else []
    return found[0] if found else None


with Journey("projects-tree-rows-kept") as journey:
    app, folder = start_with_folder(journey, "Notes", {name: f"# {name}\n" for name in ("alpha.md", "delta.md", "gamma.md")})
    sidebar_row(app, "Notes")
    expand_folder_row(app, "Notes")
    sidebar_row(app, "delta.md")
    steady = ["Notes", "alpha.md", "gamma.md"]
    shown = steady + ["delta.md", "omega.md"]
    choose_row_until(app, "delta.md", lambda: "delta.md" in app.frame_titles(), "the window to show delta.md")
    check(not any(lit(app, name) for name in shown),
          f"a click on a watched folder's file opens it and lights no row (lit: {[name for name in shown if lit(app, name)]})")
    before = wait_until(lambda: (lambda found: found if len(found) == 4 else None)(sidebar_entries(app, steady)),
                        what="the project's, the folder's and the files' rows")
    with open(os.path.join(folder, "omega.md"), "w") as handle:
        handle.write("# omega\n")
    sidebar_row(app, "omega.md", timeout=60)
    screenshot(os.path.join(journey.artifacts, "projects-tree-rows-kept.png"))
    after = sidebar_entries(app, steady)
    for row, path in before.items():
        check(after.get(row) == path, f"the tree's row {row} is the same one after the change ({path} then {after.get(row)})")
    check("delta.md" in app.frame_titles() and not any(lit(app, name) for name in shown),
          f"after the change delta.md is still open and no row is lit (lit: {[name for name in shown if lit(app, name)]})")

    # End, Home, Tab and Page Down reach the watched folder's files as any list's rows, lighting
    # none; the row with the keyboard is a tree item named after its file.
    folder_row = lambda: max(sidebar_rows(app, "Notes"), key=lambda row: extents(row)[1])
    files = ["alpha.md", "delta.md", "gamma.md", "omega.md"]
    again_until(lambda: click(*centre(folder_row())), lambda: lit(app, "Notes"), "the watched folder's row to be chosen",
                timeout=15)
    key("End")
    wait_until(lambda: holds_keyboard(app, "omega.md"), what="End to reach the folder's last file")
    check(keyboard_row(app) == ("tree item", "omega.md"), f"the row with the keyboard is named as a tree item: {keyboard_row(app)}")
    key("Home")
    wait_until(lambda: keyboard_row(app) == ("tree item", "Notes"), what="Home to reach the project's row")
    key("Tab")
    key("Tab")
    wait_until(lambda: holds_keyboard(app, "alpha.md"), what="Tab to go row by row onto the folder's first file")
    key("Page_Down")
    wait_until(lambda: holds_keyboard(app, "omega.md"), what="Page Down to reach the folder's last file")
    # Once keys move the keyboard (Tab did), a ring shows where it is.
    wait_until(lambda: ringed(app, "omega.md"), what="the ring around the row with the keyboard")
    check(not any(lit(app, name) for name in files), "no file row the keyboard reached is lit")
    # The tree listed again as a file comes into the folder: the keyboard stays on its row.
    with open(os.path.join(folder, "beta.md"), "w") as handle:
        handle.write("# beta\n")
    sidebar_row(app, "beta.md", timeout=60)
    check(holds_keyboard(app, "omega.md") and keyboard_row(app) == ("tree item", "omega.md"),
          f"the keyboard stays on omega.md's row as the folder changes: {keyboard_row(app)}")
    files = ["alpha.md", "beta.md", "delta.md", "gamma.md", "omega.md"]
    shown += ["beta.md"]

    # The arrow keys reach the watched folder's files from its row, lighting none, and Enter opens
    # one; Down from the last file goes on to the project below.
    new_project(app, "Zeta")
    again_until(lambda: click(*centre(folder_row())), lambda: lit(app, "Notes") and not lit(app, "Zeta"),
                "the watched folder's row to be chosen", timeout=15)
    key("Down")
    wait_until(lambda: holds_keyboard(app, "alpha.md"), what="Down from the folder's row to reach its first file")
    check(not any(lit(app, name) for name in files), "the file row with the keyboard is not lit")
    key("Return")
    wait_until(lambda: "alpha.md" in app.frame_titles(), what="Enter on the file row to open alpha.md")
    wait_until(lambda: not any(lit(app, name) for name in shown + ["Zeta"]),
               what=f"no row lit with alpha.md open (lit: {[name for name in shown + ['Zeta'] if lit(app, name)]})")
    for name in files[1:]:
        key("Down")
        wait_until(lambda: holds_keyboard(app, name), what=f"Down to reach the file row {name}")
    screenshot(os.path.join(journey.artifacts, "projects-tree-file-focused.png"))
    check(not any(lit(app, name) for name in files), "the file rows the keyboard passed are not lit")
    key("Down")
    wait_until(lambda: lit(app, "Zeta"), what="Down from the folder's last file to choose the project below")

    # The Folders tab lists the folder's files under the folder's row. Chosen, the row stays lit
    # when a file comes into the folder, which makes the tab's list anew.
    tab = app.find(lambda node: role(node) in ("push button", "toggle button") and node.name == "Folders"
                   and has_room(node), "the sidebar's Folders tab")
    do_action(tab, "click")
    folder_item = lambda: next(iter(folders_tab_entries(app, folder)), None)
    folder_lit = lambda: any(fresh_states(item).contains(pyatspi.STATE_SELECTED) for item in folders_tab_entries(app, folder))
    do_action(wait_until(lambda: expander_in(folder_item()), what="the expander of the folder's row in the Folders tab"),
              "listitem.expand")
    wait_until(lambda: in_folders_tab_shown(app, "omega.md"), what="the folder's files in the Folders tab")
    again_until(lambda: click(*centre(folder_item, "the folder's row in the Folders tab")), folder_lit,
                "the folder's row in the Folders tab to be chosen", timeout=15)
    with open(os.path.join(folder, "zulu.md"), "w") as handle:
        handle.write("# zulu\n")
    wait_until(lambda: in_folders_tab_shown(app, "zulu.md"), timeout=60, what="the Folders tab to list the file that came")
    screenshot(os.path.join(journey.artifacts, "projects-folders-tab-made-anew.png"))
    wait_until(folder_lit, timeout=10, what="the folder's row in the Folders tab lit still, once its list is made anew")
