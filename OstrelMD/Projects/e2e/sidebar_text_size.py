"""At the desktop's accessibility text sizes a document's long name in the sidebar wraps onto a few
lines instead of being cut down to one; a short name keeps its one line. The
application starts with the desktop's text size already large, and follows it back to normal,
where the long name takes one line again."""

import os

from ostrel_e2e import (Journey, again_until, check, click, do_action, extents, has_room, role, screenshot,
                        set_text_size, wait_until)

from projects_support import in_folders_tab

LONG = "a field guide to the waders and herons of the northern estuaries in winter.md"
SHORT = "heron.md"


def title_label(app, text):
    found = in_folders_tab(app, lambda node: role(node) == "label" and node.name == text)
    return found[0] if found else None


def taller_by(app):
    """How much taller the long title is than the short one, both read at one look once both are on
    screen."""
    def both():
        long, short = title_label(app, LONG), title_label(app, SHORT)
        return (extents(long)[3], extents(short)[3]) if long and short else None
    long, short = wait_until(both, what="both documents' titles in the Folders tab")
    return long - short


with Journey("projects-sidebar-text-size") as journey:
    set_text_size(2.0)
    app = journey.start_app_ready()
    for name, text in ((LONG, "# Waders\n"), (SHORT, "# Heron\n")):
        check(journey.run_program(journey.file(name, text)) == 0, f"{name} was handed to the running window")
        app.wait_for_frame(name)

    tab = app.find(lambda node: role(node) in ("push button", "toggle button") and node.name == "Folders" and has_room(node),
                   "the sidebar's Folders tab")
    do_action(tab, "click")
    folder_name = os.path.basename(os.path.normpath(journey.scratch))
    rows = wait_until(lambda: in_folders_tab(app, lambda node: (node.name or "").endswith("/" + folder_name)
                                             and role(node) != "label"),
                      what="the documents' folder in the Folders tab")
    # The folder opens by its disclosure triangle, just before the row's own content (the
    # innermost of the nodes that carry the row's name).
    x, y, width, height = max((extents(row) for row in rows), key=lambda box: box[0])
    again_until(lambda: click(x - 10, y + height // 2), lambda: title_label(app, SHORT), "the folder opened", timeout=8)

    # A title fills its row's height: a row of one line is as tall as the short name's.
    wait_until(lambda: taller_by(app) >= 8, timeout=30,
               what="the long name wrapped onto more lines than the short one at the large text size")
    screenshot(os.path.join(journey.artifacts, "projects-sidebar-text-size-large.png"))

    set_text_size(1.0)
    wait_until(lambda: taller_by(app) <= 2, timeout=30,
               what="the long name back on one line at the normal text size")
    screenshot(os.path.join(journey.artifacts, "projects-sidebar-text-size-normal.png"))
    check(app.is_running(), "the application keeps running")
