"""Steps the export journeys share: opening a listed document in the window and the export
sheet's buttons."""

import os
import sys

from ostrel_e2e import find_all, role, wait_until

# The document list's helpers live with the library's journeys.
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "LibraryBrowser", "e2e"))
from library_support import open_from_list  # noqa: E402


def open_in_window(app, name):
    """A double click on the list's entry shows the document in the window; on a busy machine the
    two clicks can come too far apart to be one double click, and a person gives it again."""
    return open_from_list(app, name)


def sheet_button(sheet, name):
    return wait_until(lambda: next(iter(find_all(sheet, lambda node: role(node) == "push button" and node.name == name)), None),
                      what=f"the sheet's {name} button")
