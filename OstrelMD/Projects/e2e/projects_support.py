"""Steps the Projects journeys share: the sidebar's rows and their menus, new projects, and a
pointer drag from one point of the screen to another."""

import os
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
# The library journeys' steps: the folder added at start, the list's entries and menus.
sys.path.insert(0, os.path.join(HERE, "..", "..", "LibraryBrowser", "e2e"))

from ostrel_e2e import (MENU_ITEM_ROLES, MENU_WAIT, again_until, click, do_action, extents, find_all, has_action, has_room, move_window, role,  # noqa: E402
                        pointer_to, stop_process, wait_until, xdotool)

from library_support import centre, document  # noqa: E402
from library_support import new_project as library_new_project  # noqa: E402

SIDEBAR_ROLES = ("list item", "label", "table cell", "tree item", "row header")


def in_tooltip(node):
    """Whether the node belongs to a tooltip, which repeats a row's title in a window of its own:
    the sidebar's rows are in the application's frame."""
    for _ in range(40):
        try:
            parent = node.parent
        except Exception:
            return True
        if parent is None or role(parent) == "application":
            return role(node) != "frame"
        node = parent
    return True


def is_row(node, name):
    return node.name == name and role(node) in SIDEBAR_ROLES and has_room(node) and not in_tooltip(node)


SIDEBAR_LISTS = ("Projects", "Labels")


def sidebar_rows(app, name):
    """The rows shown as `name` in the sidebar's Projects and Labels lists."""
    application = app.accessible()
    if application is None:
        return []
    lists = find_all(application, lambda node: node.name in SIDEBAR_LISTS and role(node) in (
        "list", "list box", "tree", "tree table", "table"))
    found = [row for each in lists for row in find_all(each, lambda node: is_row(node, name))]
    # A tree's row is named on its list item, on its expander and in its title: the title stands
    # for the row, once.
    return [row for row in found if role(row) not in ("list item", "tree item")
            or not find_all(row, lambda inner: inner.name == name and role(inner) == "label")]


def in_folders_tab(app, predicate):
    """The nodes of the sidebar's Folders tab that match, on screen."""
    application = app.accessible()
    if application is None:
        return []
    lists = find_all(application, lambda node: node.name == "Folders" and role(node) in ("list", "list box", "tree", "table"))
    return [node for each in lists for node in find_all(each, lambda node: predicate(node) and has_room(node)
                                                         and not in_tooltip(node))]


def sidebar_row(app, name, timeout=30):
    """The sidebar's row shown as `name` (a project, a node of its tree or a label)."""
    return wait_until(lambda: next(iter(sidebar_rows(app, name)), None), timeout=timeout,
                      what=f"the sidebar's row '{name}'")


def topmost_row(app, name):
    """The row named `name`; the topmost when several share the name (a project and the folder
    it was made for)."""
    sidebar_row(app, name)
    rows = sidebar_rows(app, name)
    return min(rows, key=lambda row: extents(row)[1])


def row_top(app, name):
    return extents(topmost_row(app, name))[1]


def point_of(find, what):
    """The middle of the node that `find()` gives, on the screen. A list redrawn between finding
    the node and asking where it is leaves a node that answers no more: it is found again."""
    return wait_until(lambda: centre(find()), what=f"where {what} is")


def choose_row(app, name):
    click(*point_of(lambda: topmost_row(app, name), f"the sidebar's row '{name}'"))


def choose_row_until(app, name, condition, what, attempts=3):
    """Chooses the row until `condition` holds: a click that arrives while the window settles
    (after a drag, say) is lost, and a person clicks again."""
    return again_until(lambda: choose_row(app, name), condition, what, attempts, timeout=15)


def choose_from_row_menu(app, name, *path):
    """Opens the context menu of the sidebar's row and chooses the items of `path` in turn."""
    choose_from_menu_of(app, lambda: topmost_row(app, name), path)


def choose_from_menu_of(app, target, path):
    """Right-clicks `target()` until its menu shows `path[0]` (a click can be lost on a busy
    machine), then chooses the items of `path` in turn."""
    def right_click():
        x, y = point_of(target, "the entry whose menu is wanted")
        xdotool(*pointer_to(x, y), "sleep", "0.3", "mousedown", "3", "sleep", "0.15", "mouseup", "3")
    again_until(right_click, lambda: shown_menu_item_now(app, path[0]), f"the menu item '{path[0]}'", timeout=MENU_WAIT)
    for item in path:
        do_action(shown_menu_item(app, item), "click")


def shown_menu_item_now(app, name):
    """The item `name` of the menu that is open, or None: menus that are closed keep their items in
    the accessibility tree, and a toolbar menu may hold an item of the same name (or be named so)."""
    found = find_all(app.accessible(), lambda node: role(node) in MENU_ITEM_ROLES and node.name == name
                     and has_action(node, "click") and has_room(node))
    return found[0] if found else None


def shown_menu_item(app, name, timeout=10):
    return wait_until(lambda: shown_menu_item_now(app, name), timeout=timeout, what=f"the shown menu item '{name}'")


def choose_from_document_menu(app, entry_name, *path):
    """Opens the context menu of the list's entry and chooses the items of `path` in turn."""
    choose_from_menu_of(app, lambda: document(app, entry_name), path)


def new_project(app, name):
    """New Project… from the sidebar's add menu, named `name`; gives its sidebar row."""
    library_new_project(app, name)
    return sidebar_row(app, name)


def drag(source, target, settle=1.0):
    """A pointer drag through the X server, as a hand makes it: press on `source`, move past the
    drag threshold in small steps, travel to `target`, linger there so the target can read what
    is offered, and let go. Either end is an accessible of the application's window or a point of
    the screen."""
    start_x, start_y = source if isinstance(source, tuple) else centre(source)
    end_x, end_y = target if isinstance(target, tuple) else centre(target)
    xdotool(*pointer_to(start_x, start_y), "sleep", "0.3", "mousedown", "1")
    steps = 12
    for step in range(1, steps + 1):
        x = start_x + (end_x - start_x) * step // steps
        y = start_y + (end_y - start_y) * step // steps
        xdotool("mousemove", str(x), str(y), "sleep", "0.08")
    # Small moves over the target: the toolkit asks a drop target on motion, not on arrival.
    for offset in (2, -2, 1, 0):
        xdotool("mousemove", str(end_x + offset), str(end_y), "sleep", "0.2")
    time.sleep(settle)
    xdotool("mouseup", "1")


class FileSource:
    """The file-manager stand-in window (file_source.py) showing `paths`, placed at (x, y)."""

    def __init__(self, journey, title, paths, x=1140, y=80):
        self.title = title
        self.origin = (x, y)
        self.process = subprocess.Popen([sys.executable, os.path.join(HERE, "file_source.py"), title, *paths],
                                        stdin=subprocess.DEVNULL, stdout=journey.log, stderr=subprocess.STDOUT,
                                        env=journey.environment)
        move_window(title, x, y)

    def point(self, name):
        """The middle of the row showing `name`, on the screen. The toolkit tells positions within
        its window only (it has no screen coordinates without a window manager), so the window's
        own place is added."""
        x, y = centre(self.row(name))
        return self.origin[0] + x, self.origin[1] + y

    def row(self, name):
        import pyatspi

        def search():
            desktop = pyatspi.Registry.getDesktop(0)
            for application in desktop:
                try:
                    if application is None or application.get_process_id() != self.process.pid:
                        continue
                except Exception:
                    continue
                found = find_all(application, lambda node: role(node) == "label" and node.name == name
                                 and has_room(node))
                if found:
                    return found[0]
            return None
        return wait_until(search, what=f"the file window's row '{name}'")

    def stop(self):
        stop_process(self.process)
