"""Steps the Moved and Missing journeys share: the section's rows and the menus of the section
and its rows."""

import pyatspi
from ostrel_e2e import again_until, click, do_action, find_all, has_room, key, role, wait_until, settled_extents

NOT_FOUND = "No longer found"


def in_popover(node):
    """Whether the node is in the popover of a menu button: below the button that expands, through
    the popover's frame (a filler), not its own inner button."""
    child, parent = node, node.parent
    while parent is not None:
        if role(child) == "filler" and parent.getState().contains(pyatspi.STATE_EXPANDABLE):
            return True
        child, parent = parent, parent.parent
    return False


def notices(app, name):
    """The accessible names of the section's rows for a document."""
    return [row.name for row in find_all(app.accessible(), lambda node: (node.name or "").startswith(name + ". "))]


def notice(app, name):
    """The accessible name of the section's row for a document, or none."""
    rows = notices(app, name)
    return rows[0] if rows else None


def popover_item_now(app, title):
    """An item of the menu popover that is open, by its title, or None."""
    return next(iter(find_all(app.accessible(), lambda node: role(node) == "push button" and node.name == title
                              and in_popover(node))), None)


def popover_item(app, title, timeout=10):
    return wait_until(lambda: popover_item_now(app, title), timeout=timeout, what=f"the menu item '{title}'")


def choose_from_popover(app, opener, title, attempts=4):
    """Opens the menu button named `opener` and chooses its item `title`. The popover's place on
    the accessibility bus is not where it is drawn: the item is acted on, not clicked."""
    def open_menu():
        button = app.find(lambda node: node.name == opener and role(node) in ("push button", "toggle button"),
                          f"the menu button '{opener}'")
        x, y, width, height = settled_extents(button)
        click(x + width // 2, y + height // 2)
    item = again_until(open_menu, lambda: popover_item_now(app, title), f"the menu item '{title}'", attempts=attempts,
                       timeout=5)
    do_action(item, "click")


def popover_titles(app, opener):
    """The titles of the items the menu button named `opener` shows, read while it is open; the
    menu is closed again with Escape."""
    button = app.find(lambda node: node.name == opener and role(node) in ("push button", "toggle button"),
                      f"the menu button '{opener}'")
    x, y, width, height = settled_extents(button)
    click(x + width // 2, y + height // 2)
    shown = wait_until(lambda: [node.name for node in find_all(app.accessible(), lambda node: role(node) == "push button"
                                                                and in_popover(node) and has_room(node))] or None,
                       what=f"the menu of '{opener}'")
    key("Escape")
    return shown
