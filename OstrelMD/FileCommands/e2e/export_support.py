"""Steps the export journeys share: opening a listed document in the window and the export
sheet's buttons."""

import os
import sys

from ostrel_e2e import find_all, pointer_to, role, settled_extents, wait_until, xdotool

# The document list's helpers live with the library's journeys.
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "LibraryBrowser", "e2e"))
from library_support import document  # noqa: E402


def open_in_window(app, name):
    """A double click on the list's entry shows the document in the window."""
    x, y, width, height = settled_extents(document(app, name))
    xdotool(*pointer_to(x + width // 2, y + height // 2), "sleep", "0.3",
            "click", "--repeat", "2", "--delay", "80", "1")
    return app.wait_for_frame(name)


def sheet_button(sheet, name):
    return wait_until(lambda: next(iter(find_all(sheet, lambda node: role(node) == "push button" and node.name == name)), None),
                      what=f"the sheet's {name} button")
