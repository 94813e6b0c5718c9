"""The reader window fits the width it is given: from a wide window down to its narrowest, the
sidebar, the document and the outline never overlap. Narrow, the outline leaves first; narrower, the
sidebar leaves its column and Show Sidebar lays it over the document for a look; wide again, both
come back."""

import os

from ostrel_e2e import (Journey, check, do_action, extents, find_all, has_room, ink, role, screenshot, wait_until,
                        xdotool)

TITLE = "notes.md"


def resize(width, height=760):
    window = xdotool("search", "--sync", "--onlyvisible", "--name", f"^{TITLE}$").split()[0]
    xdotool("windowsize", "--sync", window, str(width), str(height))


def shown(app, predicate):
    """The nodes that take room within the window: a folded sidebar slides out of it, keeping its size."""
    window = extents(app.frame(TITLE))

    def within(node):
        x, _, width, _ = extents(node)
        return x >= window[0] - 1 and x + width <= window[0] + window[2] + 1
    return [node for node in find_all(app.accessible(), predicate) if has_room(node) and within(node)]


def sidebar(app):
    tabs = shown(app, lambda node: role(node) in ("push button", "toggle button") and node.name == "Library")
    return extents(tabs[0]) if tabs else None


def reader(app):
    views = shown(app, lambda node: node.name == "WebKitWebView")
    return extents(views[0]) if views else None


def outline(app):
    heads = shown(app, lambda node: role(node) == "label" and node.name == "Contents")
    return extents(heads[0]) if heads else None


def apart(left, right):
    """Whether the box `left` ends before the box `right` begins, along the width."""
    return left[0] + left[2] <= right[0] + 1


with Journey("shell-narrow-window") as journey:
    app = journey.start_app_ready()
    path = journey.file(TITLE, "# Notes\n\n" + "The heron waits by the water. " * 60 + "\n\n## Later\n\nMore.\n")
    check(journey.run_program(path) == 0, "the file was handed to the running window")
    frame = app.wait_for_frame(TITLE)
    wait_until(lambda: reader(app), what="the document")

    def layout(width):
        """Once the window has taken `width` (or its narrowest, if that is wider), the shown columns
        and a screenshot; the columns must stand side by side."""
        resize(width)
        # A window asked to be narrower than its header allows stays at the header's width.
        wait_until(lambda: abs(extents(frame)[2] - width) < 24 or (width < 800 and extents(frame)[2] < 800),
                   what=f"the window to take {width} px")
        columns = wait_until(lambda: (lambda found: found if found[1] else None)((sidebar(app), reader(app), outline(app))),
                             what=f"the document at {width} px")
        side, document, contents = columns
        # The page has laid its text out anew when its lines reach into the last third again.
        x, y, w, h = document
        wait_until(lambda: ink((x + 2 * w // 3, y, w // 3 - 24, h)) > 0, what=f"the document drawn again at {width} px")
        screenshot(os.path.join(journey.artifacts, f"shell-narrow-window-{width}.png"))
        if side:
            check(apart(side, document), f"at {width} px the sidebar {side} and the document {document} overlap")
        if contents:
            check(apart(document, contents), f"at {width} px the document {document} and the outline {contents} overlap")
        window = extents(frame)
        check(document[0] + document[2] <= window[0] + window[2] + 1, f"at {width} px the document runs past the window")
        return columns

    side, _, contents = layout(1200)
    check(side is not None and contents is not None, "a wide window shows the sidebar and the outline")

    def settled(width, want_side, want_outline):
        layout(width)
        return wait_until(lambda: (bool(sidebar(app)) == want_side and bool(outline(app)) == want_outline) or None,
                          what=f"at {width} px the sidebar {'shown' if want_side else 'folded'} and the outline "
                               f"{'shown' if want_outline else 'left out'}")

    settled(900, True, False)
    settled(720, False, False)
    settled(600, False, False)

    # Folded, Show Sidebar lays the sidebar over the document for a look, and hides it again.
    toggle = app.find(lambda node: node.name == "Show Sidebar" and has_room(node), "the Show Sidebar button")
    do_action(toggle, "click")
    over = wait_until(lambda: sidebar(app), what="the sidebar laid over the document")
    # The sidebar over the document is opaque: the document's text does not show through it.
    wait_until(lambda: ink((over[0], over[1] + 200, 200, 300)) < 40, what="the laid-over sidebar to hide the text under it")
    screenshot(os.path.join(journey.artifacts, "shell-narrow-window-sidebar-over.png"))
    do_action(toggle, "click")
    wait_until(lambda: not sidebar(app), what="the laid-over sidebar to go")

    settled(1200, True, True)
    check(app.is_running(), "the application keeps running")
