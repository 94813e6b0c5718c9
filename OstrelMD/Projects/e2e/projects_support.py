"""Steps the Projects journeys share: the sidebar's rows and their menus, new projects, and a
pointer drag from one point of the screen to another."""

import os
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
# The library journeys' steps: the folder added at start, the list's entries and menus.
sys.path.insert(0, os.path.join(HERE, "..", "..", "LibraryBrowser", "e2e"))

from ostrel_e2e import (click, do_action, extents, find_all, has_room, move_window, role, wait_until,  # noqa: E402
                        xdotool)

from library_support import menu_item, press, right_click, set_text  # noqa: E402

SIDEBAR_ROLES = ("list item", "label", "table cell", "tree item", "row header")


def sidebar_row(app, name, timeout=30):
    """The sidebar's row shown as `name` (a project, a node of its tree or a label)."""
    return app.find(lambda node: node.name == name and role(node) in SIDEBAR_ROLES and has_room(node),
                    f"the sidebar's row '{name}'", timeout=timeout)


def row_top(app, name):
    return extents(sidebar_row(app, name))[1]


def choose_row(app, name):
    x, y, width, height = extents(sidebar_row(app, name))
    click(x + width // 2, y + height // 2)


def choose_from_row_menu(app, name, *path):
    """Opens the context menu of the sidebar's row and chooses the items of `path` in turn."""
    for attempt in range(4):
        right_click(sidebar_row(app, name))
        try:
            menu_item(app, path[0], timeout=5)
            break
        except Exception:
            if attempt == 3:
                raise
            time.sleep(0.5)
    for item in path:
        do_action(menu_item(app, item), "click")


def new_project(app, name):
    """New Project… from the sidebar's add menu, named `name`."""
    add = app.find(lambda node: role(node) in ("push button", "toggle button") and node.name == "Add"
                   and node.description == "Add", "the sidebar's add menu")
    for attempt in range(4):
        x, y, width, height = extents(add)
        click(x + width // 2, y + height // 2)
        try:
            item = menu_item(app, "New Project\u2026", timeout=5)
            break
        except Exception:
            if attempt == 3:
                raise
    do_action(item, "click")
    field = app.find(lambda node: role(node) == "text" and node.name == "Name", "the new project's name field")
    set_text(field, name)
    press(app, "Create", "the new project prompt's Create button")
    sidebar_row(app, name)


def centre(accessible):
    x, y, width, height = extents(accessible)
    return x + width // 2, y + height // 2


def drag(source, target, settle=1.0):
    """A pointer drag through the X server, as a hand makes it: press on `source`, move past the
    drag threshold in small steps, travel to `target`, linger there so the target can read what
    is offered, and let go."""
    start_x, start_y = centre(source)
    end_x, end_y = centre(target)
    xdotool("mousemove", "--sync", str(start_x), str(start_y), "sleep", "0.3", "mousedown", "1")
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
        self.process = subprocess.Popen([sys.executable, os.path.join(HERE, "file_source.py"), title, *paths],
                                        stdin=subprocess.DEVNULL, stdout=journey.log, stderr=subprocess.STDOUT,
                                        env=journey.environment)
        move_window(title, x, y)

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
        if self.process.poll() is None:
            self.process.terminate()
            try:
                self.process.wait(timeout=10)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()
