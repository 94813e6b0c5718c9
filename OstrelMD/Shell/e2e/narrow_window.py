"""The reader window fits the width it is given: from a wide window down to its narrowest, the
sidebar, the document and the outline never overlap. Narrow, the outline leaves first; narrower, the
sidebar leaves its column and Show Sidebar lays it over the document for a look; wide again, both
come back. Editing at the narrowest, the header's controls stand apart within the window, the title
is whole, and the toolbar's commands the header has no room for are in its More Tools menu, from
where they work."""

import os

from ostrel_e2e import (MENU_ITEM_ROLES, Journey, again_until, check, do_action, extents, find_all, has_action,
                        has_room, ink, is_chosen, key, role, screenshot, wait_until, xdotool)

TITLE = "notes.md"
# The reader window's narrowest.
NARROWEST = 720
# The commands of the header bar while a document is edited, by their buttons' names.
HEADER_COMMANDS = {"Show Sidebar", "Back", "Forward", "Read", "Edit", "Split", "Focus", "Open in the Zivodav Eror",
                   "Add to Project", "Share", "Info", "Outline"}
# The overflow menu names a command as its button's help does.
MENU_NAMES = {"Outline": ("Show Outline", "Hide Outline")}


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


def header_controls(app, frame):
    """The controls and the title shown in the header bar, each once (a menu button's inner button
    and a button's own label are the button)."""
    window = extents(frame)
    bar = next(node for node in find_all(frame, lambda node: role(node) == "menu bar") if has_room(node))
    bottom = extents(bar)[1]
    nodes = [node for node in find_all(frame, lambda node: role(node) in ("push button", "toggle button", "label"))
             if has_room(node) and extents(node)[1] < bottom]
    boxes = [(node.name, extents(node)) for node in nodes]

    def inside(inner, outer):
        return (outer[0] <= inner[0] and inner[0] + inner[2] <= outer[0] + outer[2]
                and outer[1] <= inner[1] and inner[1] + inner[3] <= outer[1] + outer[3])
    shown = []
    for index, (name, box) in enumerate(boxes):
        if any(inside(box, other) and (other != box or later < index) for later, (_, other) in enumerate(boxes)
               if later != index):
            continue
        shown.append((name, box))
    return window, shown


def overlapping(first, second):
    """Whether two boxes share more than a pixel's edge."""
    return (first[0] + 1 < second[0] + second[2] and second[0] + 1 < first[0] + first[2]
            and first[1] + 1 < second[1] + second[3] and second[1] + 1 < first[1] + first[3])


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

    # Edited at the narrowest, the header bar keeps to the window and its controls stand apart.
    edit = app.find(lambda node: role(node) in ("push button", "toggle button") and node.name == "Edit" and has_room(node),
                    "the toolbar's Edit button")
    do_action(edit, "click")
    wait_until(lambda: is_chosen(edit), what="the Edit mode to be chosen")
    app.find(lambda node: node.name == "Focus" and has_room(node), "the editor's Focus button")
    _, wide = header_controls(app, frame)
    whole_title = next(box for name, box in wide if name == TITLE)
    # Narrowed at once from a wide window, the window takes the width once the sidebar has folded;
    # a person drags on.
    again_until(lambda: resize(NARROWEST), lambda: extents(frame)[2] <= NARROWEST,
                what=f"the edited window to take {NARROWEST} px")

    def header_settled():
        window, shown = header_controls(app, frame)
        names = {name for name, _ in shown}
        # The toolbar has laid itself out for the width once its overflow button shows or all stand.
        return (window, shown) if "Edit" in names and ("More Tools" in names or HEADER_COMMANDS <= names) else None
    window, shown = wait_until(header_settled, what="the header bar laid out for the narrowest window")
    screenshot(os.path.join(journey.artifacts, f"shell-narrow-window-edit-{NARROWEST}.png"))
    # The tools give way before the document's name does.
    title = next(box for name, box in shown if name == TITLE)
    check(title[2] >= whole_title[2] - 1, f"at {NARROWEST} px the title {title} is cut, wide it took {whole_title}")
    for name, box in shown:
        check(window[0] - 1 <= box[0] and box[0] + box[2] <= window[0] + window[2] + 1,
              f"the header's {name!r} {box} runs past the window {window}")
    for index, (name, box) in enumerate(shown):
        for other, other_box in shown[index + 1:]:
            check(not overlapping(box, other_box), f"the header's {name!r} {box} and {other!r} {other_box} overlap")

    # What does not stand is in the More Tools menu, and works from there.
    names = {name for name, _ in shown}
    missing = HEADER_COMMANDS - names
    check(missing, f"at {NARROWEST} px the header shows every command and needs no overflow: {sorted(names)}")
    more = app.find(lambda node: node.name == "More Tools" and has_action(node, "click") and has_room(node),
                    "the header's More Tools button")

    def menu_items():
        """The items of the open menus, the menu bar's titles left out."""
        return {node.name for node in find_all(app.accessible(), lambda node: role(node) in MENU_ITEM_ROLES
                                                and role(node.parent) != "menu bar" and has_room(node))}
    items = again_until(lambda: do_action(more, "click"), lambda: menu_items() or None, what="the More Tools menu")
    for name in missing:
        check(set(MENU_NAMES.get(name, (name,))) & items, f"{name!r} is neither in the header nor in More Tools: {sorted(items)}")
    desk = app.find(lambda node: role(node) in MENU_ITEM_ROLES and node.name == "Open in the Zivodav Eror"
                    and has_room(node), "More Tools' Open in the Zivodav Eror")
    do_action(desk, "click")
    app.wait_for_frame("notes")
    key("Escape")
    wait_until(lambda: "notes" not in app.frame_titles(), what="the desk window to close")
    check(app.is_running(), "the application keeps running")
