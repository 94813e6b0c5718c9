"""The reader window fits the width it is given: one request for a width, from a wide window or a
narrower one, gives the window that width (its narrowest, when asked for less), and the sidebar, the
document and the outline never overlap, the outline keeping its own width. The window asks the desktop for no more than its narrowest
at any width, so that a window manager lets a person narrow it in one drag. Narrow, the outline
leaves first, and the Outline button shows it over the document until a heading is chosen or Escape
is pressed; narrower, the sidebar leaves its column: a window where nothing was chosen yet shows
the sidebar over the library, and once a document or a scope is chosen, in it or otherwise, the
sidebar makes way for it; Show Sidebar lays it over the document for a look; wide again, both come
back, in the light look and the dark. At every width down to a phone's the header's controls stand
apart within the window, with a few letters of the title at least, drawn clear of the controls beside it; wide, the tools keep to the
header's end, and at 600 px the modes stand in it as named symbols. Editing at the narrowest, the
title is whole, and the toolbar's commands the header has no room for, the modes among them, are in
its More Tools menu, from where they work. At the narrowest, and wherever they would be cut beside its
controls, the library heading's title and count have a row of their own; the document's info, and wide the
library's Sort menu, open within the window; Split puts its source above its reader with both, its status and its find field
within the window; and a long title shows whole where the wide header has room for it and takes all
the room the tools leave it where not. Edited and in Split, at every width from a wide window's to the
narrowest, the window keeps all it lays out within its edges and its panes apart: the sidebar folds
where it and Split's two halves have no room side by side, and the halves stand one above the other
where they have none."""

import os
import re
import subprocess

from ostrel_e2e import (MENU_ITEM_ROLES, READER, RICH_TEXT_EDITOR, WEB_VIEWS, Journey, JourneyFailure, again_until, check, click, do_action, extents,
                        find_all, has_action, has_room, ink, is_chosen, key, luminance_at, pointer_to, resize_window, role,
                        screen_pixels, screenshot, wait_until, window_id, xdotool)

TITLE = "notes.md"
# A name longer than the narrow headers have room for.
LONG_TITLE = "field-notes-on-the-grey-herons-of-the-marsh.md"
# The window's title while it shows the library.
LIBRARY = "Ostrel MD"
# The reader window's narrowest, and the screen's width.
NARROWEST = 360
WIDE = 1400
HEIGHT = 760
# The commands of the header bar while a document is edited, by their buttons' names.
HEADER_COMMANDS = {"Show Sidebar", "Back", "Forward", "Read", "Edit", "Split", "Focus", "Open in the Zivodav Eror",
                   "Add to Project", "Share", "Info", "Outline"}
# The outline column's own width, in pixels, which it keeps however wide the window.
OUTLINE_WIDTH = 240
# The least the title shows of itself at any width, in pixels: a few letters.
TITLE_LEAST = 40
# The overflow menu names a command as its button's help does.
MENU_NAMES = {"Outline": ("Show Outline", "Hide Outline")}
MODES = ("Read", "Edit", "Split")
# The most room between the last of the tools and the window's buttons, in pixels.
TOOLS_TO_WINDOW_BUTTONS = 30
SOURCE_EDITOR = "Markdown source"
# The most a cut title leaves free in the header beside it, in pixels: on each side the title's own
# padding (12), the header's spacing (6) and a button's frame around its icon (6).
FREE_BESIDE_TITLE = 48
# The least room the title's drawn letters keep from the controls beside them, in pixels: the
# header's own spacing.
TITLE_ROOM = 6
# The least a whole label of the header's or the heading's has, in pixels a letter: one cut to a few
# letters and an ellipsis has about five.
HEADING_LETTER = 6.5


def window_width(title=TITLE):
    """The width the window has on the screen."""
    return int(re.search(r"Geometry: (\d+)x\d+", xdotool("getwindowgeometry", window_id(title))).group(1))


def asked_minimum():
    """The least width the window asks the desktop for: a window manager stops a drag there."""
    hints = subprocess.run(["xprop", "-id", window_id(TITLE), "WM_NORMAL_HINTS"], check=True, stdin=subprocess.DEVNULL,
                           capture_output=True, text=True, timeout=30).stdout
    found = re.search(r"minimum size: (\d+) by \d+", hints)
    return int(found.group(1)) if found else None


def shown(app, predicate, title=TITLE):
    """The nodes that take room within the window: a folded sidebar slides out of it, keeping its size."""
    window = extents(app.frame(title))

    def within(node):
        x, _, width, _ = extents(node)
        return x >= window[0] - 1 and x + width <= window[0] + window[2] + 1
    return [node for node in find_all(app.accessible(), predicate) if has_room(node) and within(node)]


def sidebar(app, title=TITLE):
    tabs = shown(app, lambda node: role(node) in ("push button", "toggle button") and node.name == "Library", title)
    return extents(tabs[0]) if tabs else None


def centre(node):
    x, y, width, height = extents(node)
    return x + width // 2, y + height // 2


def reader(app):
    views = shown(app, lambda node: node.name in WEB_VIEWS)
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


def bright(box, step=2):
    """How many sampled pixels of a screen area are bright: the text of a dark page."""
    x, y, width, height = box
    pixels = screen_pixels()
    return sum(1 for row in range(y, y + height, step) for column in range(x, x + width, step)
               if luminance_at(pixels, column, row) > 200)


def drawn_width(box, margin=8):
    """How wide the dark text drawn in a screen area (and a few pixels either side) is, from its
    first dark column to its last: a label's text, whole or cut to an ellipsis."""
    x, y, width, height = box
    pixels = screen_pixels()
    columns = [column for column in range(max(0, x - margin), min(pixels[0], x + width + margin))
               if any(luminance_at(pixels, column, row) < 160 for row in range(y, y + height))]
    return columns[-1] - columns[0] + 1 if columns else 0


def title_room(app, frame, title):
    """The room, in pixels, between the title's drawn letters and the boxes of the controls either
    side of it in the header, as the screen shows them now; None while the title is not shown.
    Only the title's own box is looked at, but for its outermost pixels, where a neighbour's focus
    ring may reach."""
    window, standing = header_controls(app, frame)
    titles = [box for name, box in standing if name == title]
    if not titles:
        return None
    x, y, width, height = titles[0]
    left = max((box[0] + box[2] for name, box in standing if box[0] + box[2] <= x + 1), default=window[0])
    right = min((box[0] for name, box in standing if box[0] >= x + width - 1), default=window[0] + window[2])
    pixels = screen_pixels()
    # The header's own colour is read just inside the title's box, above its letters.
    ground = luminance_at(pixels, x + width // 2, y + 1)
    columns = [column for column in range(max(left, x + 2), min(right, x + width - 2))
               if any(abs(luminance_at(pixels, column, row) - ground) > 60 for row in range(y + 2, y + height - 2))]
    if not columns:
        return None
    return columns[0] - left, right - 1 - columns[-1]


def window_box(title=TITLE):
    """Where the window is on the screen, as the X server has it."""
    found = xdotool("getwindowgeometry", window_id(title))
    x, y = map(int, re.search(r"Position: (-?\d+),(-?\d+)", found).groups())
    width, height = map(int, re.search(r"Geometry: (\d+)x(\d+)", found).groups())
    return x, y, width, height


def popups():
    """The boxes of the pop-ups shown on the screen: a popover is a window of its own, laid over the
    reader window, which the accessibility bus places at its button."""
    listing = subprocess.run(["xwininfo", "-root", "-children"], check=True, stdin=subprocess.DEVNULL,
                             capture_output=True, text=True, timeout=30).stdout
    boxes = []
    for window in re.findall(r"^\s+(0x[0-9a-f]+) ", listing, re.MULTILINE):
        info = subprocess.run(["xwininfo", "-id", window], stdin=subprocess.DEVNULL, capture_output=True, text=True,
                              timeout=30).stdout
        if "Map State: IsViewable" not in info or "Override Redirect State: yes" not in info:
            continue
        numbers = {name: int(re.search(rf"{name}:\s+(-?\d+)", info).group(1))
                   for name in ("Absolute upper-left X", "Absolute upper-left Y", "Width", "Height")}
        boxes.append((numbers["Absolute upper-left X"], numbers["Absolute upper-left Y"], numbers["Width"], numbers["Height"]))
    return boxes


def drawn_across(box):
    """The columns of a pop-up's window where it draws, along its middle row: around what it draws
    the window keeps room for a shadow, which a desktop without a compositor shows black."""
    x, y, width, height = box
    pixels = screen_pixels()
    row = y + height // 2
    columns = [column for column in range(max(0, x), min(pixels[0], x + width)) if luminance_at(pixels, column, row) > 30]
    return (columns[0], columns[-1] + 1) if columns else None


def opens_within(app, name, inside, what, shot, title=TITLE):
    """Opens the pop-up of the menu button named `name`, shown once a node `inside` has room, takes
    the screenshot `shot`, and checks the pop-up is drawn within the window, as the X server places
    it; then closes it."""
    button = app.find(lambda node: node.name == name and role(node) in ("push button", "toggle button") and has_room(node),
                      f"the {name} button")
    window = window_box(title)

    def open_():
        return any(has_room(node) for node in find_all(app.accessible(), inside))

    def shown():
        if not open_():
            return None
        drawn = [across for across in map(drawn_across, popups()) if across]
        return drawn or None
    # A menu button has no action of its own on the bus: it is clicked.
    drawn = again_until(lambda: click(*centre(button)), shown, what=what)
    screenshot(shot)
    for left, right in drawn:
        check(window[0] - 1 <= left and right <= window[0] + window[2] + 1,
              f"{what}, drawn from {left} to {right}, runs past the window {window}")
    key("Escape")
    wait_until(lambda: not open_(), what=f"{what} to close")
    # Away from the button, whose help would show over the header.
    xdotool(*pointer_to(window[0] + window[2] // 2, window[1] + window[3] // 2))


def apart(left, right):
    """Whether the box `left` ends before the box `right` begins, along the width."""
    return left[0] + left[2] <= right[0] + 1


with Journey("shell-narrow-window") as journey:
    app = journey.start_app_ready()
    path = journey.file(TITLE, "# Notes\n\n" + "The heron waits by the water. " * 60 + "\n\n## Later\n\nMore.\n")
    # Narrow before anything is chosen: the window shows the sidebar, over the library.
    resize_window(LIBRARY, NARROWEST, HEIGHT)
    wait_until(lambda: extents(app.frame(LIBRARY))[2] < 800, what=f"the window to take {NARROWEST} px")
    wait_until(lambda: sidebar(app, LIBRARY), what="the sidebar over the library in a narrow window where nothing is chosen")
    screenshot(os.path.join(journey.artifacts, "shell-narrow-window-nothing-chosen.png"))
    # A document chosen, the sidebar makes way for it.
    check(journey.run_program(path) == 0, "the file was handed to the running window")
    frame = app.wait_for_frame(TITLE)
    wait_until(lambda: reader(app), what="the document")
    wait_until(lambda: not sidebar(app), what="the sidebar to make way for the chosen document")

    def layout(width, want_side, want_outline, height=HEIGHT, shot=None):
        """One request for `width`: once the window has laid its columns out, the sidebar and the outline
        are shown as wanted and stand beside the document, the window has the width (its narrowest, if
        that is wider) and asks the desktop for no more than its narrowest; and a screenshot."""
        resize_window(TITLE, width, height)

        def columns_laid_out():
            side, document, contents = sidebar(app), reader(app), outline(app)
            return (side, document, contents) if document and bool(side) == want_side and bool(contents) == want_outline else None
        columns = wait_until(columns_laid_out, what=f"at {width} px the sidebar {'shown' if want_side else 'folded'} and "
                                                    f"the outline {'shown' if want_outline else 'left out'}")
        side, document, contents = columns
        # The page has laid its text out anew when its lines reach into the last third again.
        x, y, w, h = document
        wait_until(lambda: ink((x + 2 * w // 3, y, w // 3 - 24, h)) > 0, what=f"the document drawn again at {width} px")
        screenshot(os.path.join(journey.artifacts, f"shell-narrow-window-{shot or width}.png"))
        header_apart(width)
        taken = max(width, NARROWEST)
        check(window_width() == taken, f"asked once for {width} px, the window is {window_width()} px wide, not {taken}")
        check(asked_minimum() == NARROWEST, f"at {width} px the window asks the desktop for at least {asked_minimum()} px")
        if side:
            check(apart(side, document), f"at {width} px the sidebar {side} and the document {document} overlap")
        if contents:
            check(apart(document, contents), f"at {width} px the document {document} and the outline {contents} overlap")
            check(contents[2] <= OUTLINE_WIDTH + 1, f"at {width} px the outline's column is {contents[2]} px wide, "
                  f"not its own {OUTLINE_WIDTH}")
        window = extents(frame)
        check(document[0] + document[2] <= window[0] + window[2] + 1, f"at {width} px the document runs past the window")
        return columns

    def header_apart(width):
        """The header's controls and title lie within the window and none over another, the title
        keeping a few letters at least."""
        window, standing = header_controls(app, frame)
        for name, box in standing:
            check(window[0] - 1 <= box[0] and box[0] + box[2] <= window[0] + window[2] + 1,
                  f"at {width} px the header's {name!r} {box} runs past the window {window}")
        for index, (name, box) in enumerate(standing):
            for other, other_box in standing[index + 1:]:
                check(not overlapping(box, other_box),
                      f"at {width} px the header's {name!r} {box} and {other!r} {other_box} overlap")
        title = [box for name, box in standing if name == TITLE]
        check(title and title[0][2] >= TITLE_LEAST,
              f"at {width} px the header's title is {title}, not {TITLE_LEAST} px or more")
        room = title_room(app, frame, TITLE)
        check(room and min(room) >= TITLE_ROOM,
              f"at {width} px the title's letters keep {room} px from the controls beside them, not {TITLE_ROOM} or more")
        # With room to spare, the tools keep to the header's end, beside the window's buttons.
        tools = [box for name, box in standing if name in HEADER_COMMANDS]
        buttons = [box for name, box in standing if name == "Minimize"]
        if width >= 1200 and tools and buttons:
            last = max(tools, key=lambda box: box[0])
            check(buttons[0][0] - last[0] - last[2] <= TOOLS_TO_WINDOW_BUTTONS,
                  f"at {width} px the header's tools end at {last}, far from the window's buttons {buttons[0]}")

    def narrowings(look=""):
        """From a wide window, and from one already narrowed, one request each for the widths at which
        the columns give way. Without a window manager the toolkit turns back only a size other than
        the one it turned back last, so each request below the narrowest comes with another height
        than the one before; a window manager on a desktop refuses every one."""
        for width, want_side, want_outline, height, start in (
                (1200, True, True, HEIGHT, WIDE), (800, True, False, HEIGHT, WIDE), (600, False, False, HEIGHT - 20, WIDE),
                (NARROWEST, False, False, HEIGHT - 40, WIDE), (NARROWEST, False, False, HEIGHT, 600)):
            layout(start, start >= 800, start >= 1040, shot=f"{start}{look}")
            layout(width, want_side, want_outline, height, shot=f"{width}-from-{start}{look}")
            if width == 600:
                modes_in_header(width)

    def modes_in_header(width):
        """Where the header has room for the mode picker's narrow form, the modes stand in it as
        symbols, each named and saying what it is when pointed at."""
        # The toolbar fits itself to the header once the header is laid out.
        wait_until(lambda: set(MODES) <= {name for name, _ in header_controls(app, frame)[1]},
                   what=f"at {width} px the modes in the header")
        for name in MODES:
            button = app.find(lambda node: role(node) in ("push button", "toggle button") and node.name == name
                              and has_room(node), f"the header's {name} button")
            check(button.description == name, f"at {width} px the {name} button's help is {button.description!r}")

    def sidebar_over(look=""):
        """Folded, Show Sidebar lays the sidebar over the document for a look, and hides it again."""
        toggle = app.find(lambda node: node.name == "Show Sidebar" and has_room(node), "the Show Sidebar button")
        do_action(toggle, "click")
        over = wait_until(lambda: sidebar(app), what="the sidebar laid over the document")
        window = extents(frame)
        check(window[0] - 1 <= over[0] and over[0] + over[2] <= window[0] + window[2] + 1,
              f"the laid-over sidebar {over} runs past the window {window}")
        # The sidebar over the document is opaque: the document's text, dark on a light page and
        # bright on a dark one, does not show through it.
        text = bright if look else ink
        wait_until(lambda: text((over[0], over[1] + 200, 200, 300)) < 40, what="the laid-over sidebar to hide the text under it")
        screenshot(os.path.join(journey.artifacts, f"shell-narrow-window-sidebar-over{look}.png"))
        do_action(toggle, "click")
        wait_until(lambda: not sidebar(app), what="the laid-over sidebar to go")

    def outline_over(width):
        """Where the outline has no column beside the document, the header's Outline button offers to
        show it and shows it over the document; Escape closes it, and so does choosing a heading."""
        layout(width, True, False)
        def outline_button(help_text):
            return app.find(lambda node: role(node) in ("push button", "toggle button") and node.name == "Outline"
                            and has_room(node) and node.description == help_text,
                            f"at {width} px the header's Outline button offering to {help_text.split()[0].lower()} it")
        for close in ("Escape", "choice"):
            do_action(outline_button("Show Outline"), "click")
            sheet = app.wait_for_frame("Outline")
            later = app.find(lambda node: role(node) == "label" and node.name == "Later" and has_room(node)
                             and extents(sheet)[1] <= extents(node)[1] < extents(sheet)[1] + extents(sheet)[3],
                             "the heading Later in the outline over the document")
            screenshot(os.path.join(journey.artifacts, f"shell-narrow-window-outline-over-{width}.png"))
            outline_button("Hide Outline")
            if close == "Escape":
                key("Escape")
            else:
                click(*centre(later))
            wait_until(lambda: "Outline" not in app.frame_titles(), what=f"the outline over the document to close on {close}")
            check(not outline(app), f"at {width} px the outline's column stays out after the outline over the document")

    layout(1200, True, True)
    narrowings()
    sidebar_over()

    # Something chosen in the laid-over sidebar is shown at once: the sidebar makes way.
    toggle = app.find(lambda node: node.name == "Show Sidebar" and has_room(node), "the Show Sidebar button")
    do_action(toggle, "click")
    wait_until(lambda: sidebar(app), what="the sidebar laid over the document again")

    def in_row(node):
        """A row of the sidebar's list, or within one: the library's heading under the laid-over
        sidebar names its scope as well."""
        for _ in range(4):
            if node is None:
                return False
            if role(node) == "list item":
                return True
            node = node.parent
        return False
    home = app.find(lambda node: node.name == "Home" and role(node) in ("list item", "label") and has_room(node)
                    and in_row(node), "the sidebar's Home")
    again_until(lambda: click(*centre(home)), lambda: app.frame(LIBRARY), what="Home chosen in the laid-over sidebar")
    wait_until(lambda: not sidebar(app, LIBRARY), what="the sidebar to make way for Home")
    screenshot(os.path.join(journey.artifacts, "shell-narrow-window-home-chosen.png"))
    # The library's heading keeps its controls within the narrow window, the view choices in a menu,
    # and its title and count read whole on a row of their own above them.
    library = extents(app.frame(LIBRARY))

    def heading_above_search(wanted):
        """Whether the heading's label stands above the search field, on a row at least as wide."""
        search = extents(app.find(lambda node: node.name == "Search documents" and has_room(node), "the library's search"))
        label = extents(app.find(lambda node: role(node) == "label" and wanted(node.name or "") and has_room(node)
                                 and not in_row(node), "the library heading's label"))
        return label[1] + label[3] <= search[1] + 1 and label[2] >= search[2]
    for what, wanted in (("title", lambda name: name == "Home"), ("count", lambda name: re.fullmatch(r"\d+ documents?", name))):
        wait_until(lambda: heading_above_search(wanted),
                   what=f"at {NARROWEST} px the library heading's {what} on a row of its own above the search field")
    for name in ("Search documents", "View Options"):
        control = app.find(lambda node: node.name == name and has_room(node), f"the library's {name}")
        x, _, width, _ = extents(control)
        check(library[0] - 1 <= x and x + width <= library[0] + library[2] + 1,
              f"at {NARROWEST} px the library's {name} {extents(control)} runs past the window {library}")
    # A little wider, the title and count still go to their own row while they would be cut beside
    # the controls, and stand beside them once they have room there: the count drawn as wide as
    # on a row of its own, where it is whole ("5 docum…" is narrower).
    def heading_count():
        return app.find(lambda node: role(node) == "label" and re.fullmatch(r"\d+ documents?", node.name or "")
                        and has_room(node) and not in_row(node), "the library heading's count")
    whole_count = drawn_width(extents(heading_count()))

    def heading_whole():
        count = heading_count()
        return heading_above_search(lambda name: name == count.name) or drawn_width(extents(count)) >= whole_count - 1
    beside = []
    for width in (400, 420, 430, 440, 450, 460):
        resize_window(LIBRARY, width, HEIGHT)
        wait_until(lambda: window_width(LIBRARY) == width, what=f"the library window at {width} px")
        try:
            wait_until(heading_whole, timeout=20, what=f"at {width} px the library heading's count whole")
        except JourneyFailure:
            pass
        screenshot(os.path.join(journey.artifacts, f"shell-narrow-window-library-heading-{width}.png"))
        count = heading_count()
        check(heading_whole(), f"at {width} px the library heading's count {count.name!r} reads whole (drawn "
              f"{drawn_width(extents(count))} px of {whole_count}), on its own row if the controls leave it too little room")
        if not heading_above_search(lambda name: name == count.name):
            beside.append(width)
    # Not stacked for safety's sake: once the count has room beside the controls, it stands there.
    check(beside and beside[0] <= 460 and beside == [width for width in (400, 420, 430, 440, 450, 460) if width >= beside[0]],
          f"the library heading's count stands beside the controls from some width up to 460 px, not at {beside}")
    # Wide, the heading's Sort menu, at the window's right edge, opens within the window too.
    resize_window(LIBRARY, 1200, HEIGHT)
    wait_until(lambda: window_width(LIBRARY) == 1200, what="the library window at 1200 px")
    opens_within(app, "Sort", lambda node: role(node) in MENU_ITEM_ROLES and node.name == "Last Opened",
                 "the library's Sort menu at 1200 px", os.path.join(journey.artifacts, "shell-narrow-window-sort-1200.png"),
                 title=LIBRARY)
    resize_window(LIBRARY, NARROWEST, HEIGHT)
    wait_until(lambda: window_width(LIBRARY) == NARROWEST, what=f"the library window at {NARROWEST} px again")
    back = app.find(lambda node: node.name == "Back" and role(node) == "push button" and has_room(node),
                    "the window's Back button")
    # Through the button's action: a pointer left on it would show its tooltip over the header.
    again_until(lambda: do_action(back, "click"), lambda: app.frame(TITLE), what="Back to the document")
    frame = app.wait_for_frame(TITLE)
    wait_until(lambda: reader(app), what="the document again")
    check(not sidebar(app), "the sidebar stays out of the way when going back to the document")

    outline_over(800)
    layout(1200, True, True)

    def panes(mode):
        """The boxes of the panes laid out in the window, each None where it has no room: the sidebar
        (by its tabs), the editor, the reader, the outline and the editor's status strip. A folded
        sidebar slides out past the window's left edge."""
        window = extents(frame)

        def first(predicate, least=1):
            boxes = [extents(node) for node in find_all(app.accessible(), lambda node: predicate(node) and has_room(node, least))]
            return next((box for box in boxes if box[0] + box[2] > window[0] + 1), None)
        return {
            "sidebar": first(lambda node: role(node) in ("push button", "toggle button") and node.name == "Library"),
            "editor": first(lambda node: node.name in (SOURCE_EDITOR, RICH_TEXT_EDITOR), 100) if mode != "Read" else None,
            "reader": first(lambda node: node.name == READER, 100) if mode != "Edit" else None,
            "outline": first(lambda node: role(node) == "label" and node.name == "Contents"),
            "status": first(lambda node: " words, " in (node.name or "")),
        }

    def past_edges():
        """The nodes the window lays out beyond its edges, but for those of a folded sidebar, which
        lie wholly past its left edge."""
        window = extents(frame)
        beyond = []
        for node in find_all(frame, has_room):
            x, y, width, height = extents(node)
            if x + width <= window[0] + 1:
                continue
            if x < window[0] - 1 or x + width > window[0] + window[2] + 1:
                beyond.append((node.name or role(node), (x, y, width, height)))
        return beyond

    def modes_fit():
        """Edited and in Split, at each width the window keeps all it lays out within its edges and
        its panes apart: where the sidebar and both halves have no room side by side, the sidebar
        folds for them; where the halves have none, they stand one above the other."""
        for mode, widths in (("Edit", (1200, 800, 600, NARROWEST)), ("Split", (1200, 1000, 900, 850, 800, 600, 540, NARROWEST))):
            app.choose_menu("View", mode, frame=frame)
            wanted = ("editor",) if mode == "Edit" else ("editor", "reader")

            def fits():
                boxes = panes(mode)
                laid = [(name, box) for name, box in boxes.items() if box]
                if (not all(boxes[name] for name in wanted) or past_edges()
                        or any(overlapping(box, other) for index, (_, box) in enumerate(laid) for _, other in laid[index + 1:])):
                    return None
                return boxes
            for width in widths:
                resize_window(TITLE, width, HEIGHT)
                wait_until(lambda: window_width() == width, what=f"{mode} at {width} px, the window to take the width")
                try:
                    boxes = wait_until(fits, what=f"{mode} at {width} px, all within the window and the panes apart")
                except JourneyFailure:
                    screenshot(os.path.join(journey.artifacts, f"shell-narrow-window-{mode.lower()}-laid-out-{width}-failed.png"))
                    check(False, f"{mode} at {width} px the window {extents(frame)} lays out {past_edges()} past its edges, "
                          f"its panes {panes(mode)}")
                screenshot(os.path.join(journey.artifacts, f"shell-narrow-window-{mode.lower()}-laid-out-{width}.png"))
                if mode == "Split" and width <= 540:
                    check(boxes["reader"][1] >= boxes["editor"][1] + boxes["editor"][3] - 1,
                          f"Split at {width} px: the reader {boxes['reader']} is not below the source {boxes['editor']}")
            resize_window(TITLE, 1200, HEIGHT)
            wait_until(lambda: window_width() == 1200, what="the window at 1200 px again")
        app.choose_menu("View", "Read", frame=frame)
        wait_until(lambda: not find_all(app.accessible(), lambda node: node.name == SOURCE_EDITOR and has_room(node, 100)),
                   what="the source editor to go in Read")

    modes_fit()
    layout(1200, True, True)

    # Edited at the narrowest, the header bar keeps to the window and its controls stand apart.
    edit = app.find(lambda node: role(node) in ("push button", "toggle button") and node.name == "Edit" and has_room(node),
                    "the toolbar's Edit button")
    do_action(edit, "click")
    wait_until(lambda: is_chosen(edit), what="the Edit mode to be chosen")
    app.find(lambda node: node.name == "Focus" and has_room(node), "the editor's Focus button")
    _, wide = header_controls(app, frame)
    whole_title = next(box for name, box in wide if name == TITLE)
    # Narrowed at once from a wide window, the edited window takes the width in one request.
    resize_window(TITLE, NARROWEST, HEIGHT)

    def header_settled():
        window, shown = header_controls(app, frame)
        names = {name for name, _ in shown}
        # The toolbar has laid itself out for the width once its overflow button shows or all stand.
        return (window, shown) if "More Tools" in names or HEADER_COMMANDS <= names else None
    window, standing = wait_until(header_settled, what="the header bar laid out for the narrowest window")
    check(window_width() == NARROWEST, f"asked once for {NARROWEST} px, the edited window is {window_width()} px wide")
    screenshot(os.path.join(journey.artifacts, f"shell-narrow-window-edit-{NARROWEST}.png"))
    # The tools give way before the document's name does.
    title = next(box for name, box in standing if name == TITLE)
    check(title[2] >= whole_title[2] - 1, f"at {NARROWEST} px the title {title} is cut, wide it took {whole_title}")
    for name, box in standing:
        check(window[0] - 1 <= box[0] and box[0] + box[2] <= window[0] + window[2] + 1,
              f"the header's {name!r} {box} runs past the window {window}")
    for index, (name, box) in enumerate(standing):
        for other, other_box in standing[index + 1:]:
            check(not overlapping(box, other_box), f"the header's {name!r} {box} and {other!r} {other_box} overlap")

    # What does not stand is in the More Tools menu, and works from there.
    names = {name for name, _ in standing}
    # Forward leaves the narrowest header for the Go menu alone.
    missing = HEADER_COMMANDS - names - {"Forward"}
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

    # Dark, the columns give way alike and the sidebar laid over the document hides it as well.
    layout(1200, True, True)
    read = app.find(lambda node: role(node) in ("push button", "toggle button") and node.name == "Read" and has_room(node),
                    "the toolbar's Read button")
    do_action(read, "click")
    wait_until(lambda: is_chosen(read), what="the Read mode to be chosen")

    # At the narrowest the find bar gives its field a row of its own above the match status and
    # buttons, all within the window.
    def info_within(look=""):
        """At the narrowest the document's info opens from the header's Info button within the
        window, however near the window's edge the button stands."""
        opens_within(app, "Info", lambda node: role(node) == "label" and node.name == "Words",
                     f"the document info at {NARROWEST} px{look}",
                     os.path.join(journey.artifacts, f"shell-narrow-window-info-{NARROWEST}{look}.png"))

    layout(NARROWEST, False, False)
    info_within()
    app.choose_menu("Edit", "Find", "Find\u2026", frame=frame)

    def find_stacked():
        field = app.find(lambda node: node.name == "Find in document" and role(node) == "text" and has_room(node),
                         "the find field")
        done = app.find(lambda node: role(node) == "push button" and node.name == "Done" and has_room(node),
                        "the find bar's Done button")
        (fx, fy, fwidth, fheight), (dx, dy, dwidth, dheight) = extents(field), extents(done)
        window = extents(frame)
        return (done if dy >= fy + fheight and abs((fx + fwidth) - (dx + dwidth)) <= 24
                and dx + dwidth <= window[0] + window[2] + 1 else None)
    done = wait_until(find_stacked, what=f"the find bar stacked within the window at {NARROWEST} px")
    screenshot(os.path.join(journey.artifacts, f"shell-narrow-window-find-{NARROWEST}.png"))
    do_action(done, "click")
    wait_until(lambda: not any(has_room(node) for node in find_all(app.accessible(), lambda node: node.name == "Find in document")),
               what="the find bar to close")

    def split_at_narrowest(look=""):
        """Split at the narrowest puts the source above the reader, and the pane, its status and its
        find field keep within the window."""
        app.choose_menu("View", "Split", frame=frame)
        app.choose_menu("Edit", "Find", "Find\u2026", frame=frame)

        def first(predicate, least=1):
            return next(iter(find_all(app.accessible(), lambda node: predicate(node) and has_room(node, least))), None)

        def parts():
            nodes = (first(lambda node: node.name == SOURCE_EDITOR, 100), first(lambda node: node.name == READER, 100),
                     first(lambda node: " words, " in (node.name or "")),
                     first(lambda node: role(node) == "text" and (node.name or "").startswith("Find")))
            return dict(zip(("source", "reader", "status", "find field"), map(extents, nodes))) if all(nodes) else None

        def within():
            shown_parts, window = parts(), extents(frame)
            return shown_parts if shown_parts and all(box[0] + box[2] <= window[0] + window[2] + 1
                                                      for box in shown_parts.values()) else None
        try:
            boxes = wait_until(within, what=f"at {NARROWEST} px Split's source, reader, status and find field within the window")
        except JourneyFailure:
            print(f"Split at {NARROWEST} px: {parts()}, the window {extents(frame)}")
            raise
        screenshot(os.path.join(journey.artifacts, f"shell-narrow-window-split-{NARROWEST}{look}.png"))
        source, document = boxes["source"], boxes["reader"]
        check(document[1] >= source[1] + source[3] - 1,
              f"at {NARROWEST} px Split's reader {document} is not below its source {source}")
        done = app.find(lambda node: role(node) == "push button" and node.name == "Done" and has_room(node),
                        "the find bar's Done button")
        do_action(done, "click")
        app.choose_menu("View", "Read", frame=frame)
        wait_until(lambda: not find_all(app.accessible(), lambda node: node.name == SOURCE_EDITOR and has_room(node, 100)),
                   what="the source editor to go in Read")

    split_at_narrowest()
    app.choose_menu("View", "Theme", "Dark", frame=frame)
    layout(WIDE, True, True)
    wait_until(lambda: luminance_at(screen_pixels(), extents(frame)[0] + 100, extents(frame)[1] + 400) < 90,
               what="the window dark")
    narrowings("-dark")
    sidebar_over("-dark")
    layout(NARROWEST, False, False)
    info_within("-dark")
    split_at_narrowest("-dark")

    # A name the narrow header cannot show whole takes all the room beside it that the tools leave.
    long_path = journey.file(LONG_TITLE, "# Field notes\n\nThe heron waits by the water.\n")
    check(journey.run_program(long_path) == 0, "the long-named file was handed to the running window")
    long_frame = app.wait_for_frame(LONG_TITLE)

    def long_title(width):
        """The window at `width`, and the long title's box and what the header leaves free beside it."""
        if window_width(LONG_TITLE) != width:
            return None
        window, standing = header_controls(app, long_frame)
        titles = [box for name, box in standing if name == LONG_TITLE]
        if not titles:
            return None
        title = titles[0]
        left = max((box[0] + box[2] for name, box in standing if box[0] + box[2] <= title[0] + 1), default=window[0])
        right = min((box[0] for name, box in standing if box[0] >= title[0] + title[2] - 1), default=window[0] + window[2])
        return title, (title[0] - left) + (right - title[0] - title[2])

    # Wide, it shows whole where the header has room for it, beside the tools at the header's end.
    for width in (1400, 1200):
        resize_window(LONG_TITLE, width, HEIGHT)
        try:
            wait_until(lambda: (lambda found: found and found[0][2] >= HEADING_LETTER * len(LONG_TITLE))(long_title(width)),
                       timeout=20, what=f"at {width} px the long title whole")
        except JourneyFailure:
            pass
        screenshot(os.path.join(journey.artifacts, f"shell-narrow-window-long-title-{width}.png"))
        found = long_title(width)
        check(found and found[0][2] >= HEADING_LETTER * len(LONG_TITLE),
              f"at {width} px the long title {found and found[0]} shows whole ({HEADING_LETTER} px a letter or more)")
        _, standing = header_controls(app, long_frame)
        tools = [box for name, box in standing if name in HEADER_COMMANDS]
        buttons = [box for name, box in standing if name == "Minimize"]
        check(set(MODES) <= {name for name, _ in standing} and tools and buttons
              and buttons[0][0] - max(box[0] + box[2] for box in tools) <= TOOLS_TO_WINDOW_BUTTONS
              and all(not overlapping(found[0], box) for box in tools),
              f"at {width} px the tools {tools} keep to the header's end beside the long title {found[0]}")
    whole, _ = wait_until(lambda: long_title(1200), what="the long title in the wide window")
    for width, height in ((480, HEIGHT), (420, HEIGHT - 20), (NARROWEST, HEIGHT)):
        resize_window(LONG_TITLE, width, height)
        try:
            wait_until(lambda: (lambda found: found and (found[0][2] >= whole[2] - 1 or found[1] <= FREE_BESIDE_TITLE))(
                long_title(width)), what=f"at {width} px the long title to take the header's room beside it")
        except JourneyFailure:
            print(f"at {width} px the long title and the room free beside it: {long_title(width)}, whole {whole}")
            raise
        screenshot(os.path.join(journey.artifacts, f"shell-narrow-window-long-title-{width}.png"))
        room = title_room(app, long_frame, LONG_TITLE)
        check(room and min(room) >= TITLE_ROOM,
              f"at {width} px the long title's letters keep {room} px from the controls beside them, not {TITLE_ROOM} or more")
