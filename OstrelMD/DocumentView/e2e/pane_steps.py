"""Steps the document pane's journeys share: the toolbar's modes, the source editor and its text,
the banner over the document, the pane's alerts, settings written before the start, what the
reader shows on the screen, and the parts of a sectioned document the reader and the source show
at their tops."""

import os
import re
import sys
import threading
import time

HERE = os.path.dirname(os.path.abspath(__file__))
# The library journeys' steps: the folder added at start, the list's entries.
sys.path.insert(0, os.path.join(HERE, "..", "..", "LibraryBrowser", "e2e"))

import pyatspi  # noqa: E402
from ostrel_e2e import (READER, RICH_TEXT_EDITOR, WEB_VIEWS, JourneyFailure, again_until, click, do_action, extents,  # noqa: E402
                        find_all, has_room, is_chosen, key, lies_within, luminance_at, may_be, pointer_to, role,
                        screen_pixels, seed_returning_user, settings_file, settled_extents, wait_until, xdotool)

# Given to the journeys as their own steps too.
from library_support import centre_click, document, open_from_list, start_with_folder  # noqa: E402,F401

SOURCE_EDITOR = "Markdown source"


def named(name):
    """A test of a node's accessible name: `name` itself, or any of a tuple of names."""
    names = (name,) if isinstance(name, str) else tuple(name)
    return lambda node: node.name in names


def start_settings(**values):
    """A returning user's settings with these values added (`files_autosave=False` is written as
    files.autosave=false); to be called before the application starts."""
    seed_returning_user()
    with open(settings_file(), "a") as handle:
        for name, value in values.items():
            text = ("true" if value else "false") if isinstance(value, bool) else str(value)
            handle.write(f"{name.replace('_', '.')}={text}\n")


def on_screen(app, name, least=100):
    """The widgets of this accessible name (or any of these names) that take room on the screen now."""
    application = app.accessible()
    if application is None:
        return []
    return [node for node in find_all(application, named(name)) if has_room(node, least)]


def with_keyboard(app, name, least=100, elsewhere_than=None):
    """The widget of this accessible name (or any of these names) that has the keyboard and takes
    room on the screen, or None; given an area, one that stands elsewhere: the reader keeps the
    keyboard until an editor takes it, and the rich-text editor is the web view that stands below
    the format bar."""
    is_named = named(name)
    return next(iter(find_all(app.accessible(), lambda node: is_named(node) and has_room(node, least)
                              and extents(node) != elsewhere_than
                              and node.getState().contains(pyatspi.STATE_FOCUSED))), None)


def choose_mode(app, name):
    """Read, Edit or Split from the document toolbar."""
    button = app.find(lambda node: role(node) in ("push button", "toggle button") and node.name == name and has_room(node),
                      f"the toolbar's {name} button")
    if is_chosen(button):
        return
    do_action(button, "click")
    # The pane changes over once the button shows the mode as chosen; a person looks before going on.
    wait_until(lambda: is_chosen(button), what=f"the {name} mode to be chosen")


def source_editor(app):
    return wait_until(lambda: on_screen(app, SOURCE_EDITOR), what="the source editor")[0]


def reader_box(app, right_of=None):
    """Where the reader is on the screen; in Split, the web view right of `right_of`'s left edge."""
    def found():
        boxes = [extents(node) for node in on_screen(app, WEB_VIEWS)]
        if right_of is not None:
            boxes = [box for box in boxes if box[0] > right_of[0]]
        return boxes[0] if boxes else None
    return wait_until(found, what="the reader on the screen")


def text_of(editor):
    return editor.queryText().getText(0, -1)


def click_into(node, end=True):
    """A click in the middle of the widget, then the caret to the end (or the start) of the text."""
    x, y, width, height = settled_extents(node)
    click(x + width // 2, y + height // 2)
    key("ctrl+End" if end else "ctrl+Home")


def caret_at_end(editor):
    """The caret at the end of the rich-text editor's text, by a click in the blank page below it."""
    x, y, width, height = settled_extents(editor)
    click(x + width // 2, y + height - 40)
    key("ctrl+End")


def new_paragraph(editor):
    """The caret at the end of the text, then Return."""
    caret_at_end(editor)
    key("Return")


def select_recent(app, name, until):
    """Clicks the document's row under the sidebar's Recents, as a person picks another document
    while one is shown, until `until` holds. The list sorts itself anew when the shown document
    changes, and a click that lands as it does is lost: a person looks again and clicks again."""
    tab = app.find(lambda node: role(node) in ("push button", "toggle button") and node.name == "Recents"
                   and has_room(node), "the sidebar's Recents tab")
    do_action(tab, "click")
    # The row is found again at each look: one the list made anew is gone, and asks fail.
    def row():
        return app.find(lambda node: role(node) == "list item" and (node.name or "").startswith(name)
                        and has_room(node), f"{name} in Recents")
    return again_until(lambda: centre_click(row, f"{name} in Recents"),
                       until, f"the click on {name} in Recents to take")


def shown_on_page(app, name):
    """Whether the pane's page holding the button `name` is the one on screen. The toolkit
    reports every page of the pane's stack as shown, so the screen is read: a page's button is
    grey where a shown document is white paper."""
    buttons = find_all(app.accessible(), lambda node: role(node) == "push button" and node.name == name)
    if not buttons:
        return False
    x, y, width, height = settled_extents(buttons[0])
    return luminance_at(screen_pixels(), x + width // 2, y + height // 2) < 240


def label(app, text, timeout=60):
    """A label showing exactly this text, on the screen."""
    return app.find(lambda node: role(node) == "label" and node.name == text and has_room(node, 1),
                    f"the label '{text}'", timeout=timeout)


def button(app, name, timeout=30):
    """A push button of this name that is on the screen; an alert's buttons are named once by their
    label."""
    return app.find(lambda node: role(node) in ("push button", "button") and node.name == name
                    and has_room(node, 1), f"the button '{name}'", timeout=timeout)


def tinted(box, step=2):
    """How many sampled pixels of a screen area are in the accent colour (blue well above red):
    a link, a find match or the reader's mark beside a changed section."""
    return len(tinted_points(box, step))


def tinted_points(box, step=2):
    """The sampled points of a screen area in the accent colour."""
    x, y, width, height = box
    screen_width, screen_height, rgb = screen_pixels()
    points = []
    for row in range(max(y, 0), min(y + height, screen_height), step):
        for column in range(max(x, 0), min(x + width, screen_width), step):
            offset = (row * screen_width + column) * 3
            if rgb[offset + 2] > rgb[offset] + 60:
                points.append((column, row))
    return points


def area_pixels(box, step=3):
    """A coarse sample of a screen area, to tell whether what it shows moved."""
    x, y, width, height = box
    screen_width, screen_height, rgb = screen_pixels()
    sample = []
    for row in range(max(y, 0), min(y + height, screen_height), step):
        for column in range(max(x, 0), min(x + width, screen_width), step * 4):
            offset = (row * screen_width + column) * 3
            sample.append(rgb[offset] + rgb[offset + 1] + rgb[offset + 2])
    return sample


def moved(before, after, least=0.04):
    """Whether enough of a sampled area changed for its content to have scrolled, not just a caret
    to have blinked."""
    changed = sum(1 for old, new in zip(before, after) if abs(old - new) > 90)
    return changed > len(before) * least


# Paragraphs that wrap at every width the reader is given: a part takes more lines in a narrower
# reader, so a scroll offset kept as it was shows an earlier part.
WRAPPED = "# Wrapped\n\n" + "\n\n".join(
    f"## Part {number}\n\n" + " ".join(f"Sentence {number}.{word} of the part." for word in range(1, 16))
    for number in range(1, 101)) + "\n"


def settled(look, what, steady_for=1.0):
    """What `look` gives once it has stayed the same for a while: the outline marks the part read
    a moment after the page stops moving."""
    last = [None, 0.0]

    def steady():
        now = look()
        if now != last[0]:
            last[0], last[1] = now, time.monotonic()
            return None
        return now if now is not None and time.monotonic() - last[1] >= steady_for else None
    return wait_until(steady, what=what)


def _sampled(pixels, box, step=4):
    """The green of every `step`th pixel of a screen area, row by row: dark where text is."""
    x, y, width, height = box
    screen_width, screen_height, rgb = pixels
    left, right = max(x, 0), min(x + width, screen_width)
    rows = range(max(y, 0), min(y + height, screen_height), step)
    return b"".join(rgb[(row * screen_width + left) * 3 + 1:(row * screen_width + right) * 3:step * 3] for row in rows)


def _unexplained(look, before, after, dark=150, near=40):
    """How many of a look's dark points neither what showed before nor what came to rest has
    there. A look taken while the screen was being drawn over holds points of either, or of the
    bare background that covers the row, and no others."""
    return sum(1 for now, old, new in zip(look, before, after)
               if now < dark and abs(now - old) > near and abs(now - new) > near)


class _RowWatch(threading.Thread):
    """Looks at a screen area over and over, on its own, while the journey asks the application
    what it shows (each question waits for the application, busy as it turns): keeps every look,
    and the screen of each that differs from the one before."""

    def __init__(self, box, least):
        super().__init__(daemon=True)
        self.box, self.least = box, least
        self.looks = []
        self.stop = threading.Event()
        self.changed = time.monotonic()

    def run(self):
        while not self.stop.is_set():
            pixels = screen_pixels()
            sample = _sampled(pixels, self.box)
            now = time.monotonic()
            if self.looks and _unexplained(sample, self.looks[-1][1], self.looks[-1][1]) <= self.least * len(sample):
                # The same as the last look, a caret's blink aside: its screen need not be kept.
                self.looks.append((now, sample, None))
            else:
                self.looks.append((now, sample, pixels))
                self.changed = now


def watch_turn(app, name, box, there, what, shot, least=0.01):
    """Chooses the mode `name` from the toolbar and looks at the document's row `box` until `there`
    holds and the row has stood still for a second. Every look must show the row as it was
    before the turn, covered while the halves are taken to their place, or as it came to rest:
    a look that shows text elsewhere is the halves first shown at another place, jumping before
    they settle. Two such looks one after the other fail the turn (one could be the screen read
    as it was drawn); `shot` is given the screen of the first. Gives what `there` gave."""
    button = app.find(lambda node: role(node) in ("push button", "toggle button") and node.name == name and has_room(node),
                      f"the toolbar's {name} button")
    before = _sampled(screen_pixels(), box)
    watch = _RowWatch(box, least)
    started = time.monotonic()
    watch.start()
    try:
        do_action(button, "click")
        place = wait_until(there, what=what)
        wait_until(lambda: time.monotonic() - watch.changed >= 1.0, what=f"the row to stand still after {what}")
    finally:
        watch.stop.set()
        watch.join()
    looks = watch.looks
    after = looks[-1][1]
    odd = [index for index, (_, sample, _) in enumerate(looks)
           if _unexplained(sample, before, after) > least * len(sample)]
    for index in odd:
        if index + 1 in odd:
            screen = next(pixels for _, _, pixels in reversed(looks[:index + 1]) if pixels is not None)
            shot(screen)
            raise JourneyFailure(f"turning to {name}, the row showed text at another place "
                                 f"{looks[index][0] - started:.2f} s after the turn, before {what}")
    return place


def sectioned_markdown(title, size):
    """Sections of ordinary markdown up to `size` bytes under one title, a heading every few dozen
    paragraphs, as a long report has them."""
    paragraph = ("Some *emphasis*, a [link](https://example.org) and `code` in a paragraph of "
                 "ordinary length, as a long report has them.\n\n")
    section = "".join(paragraph for _ in range(60))
    parts = [f"# {title}\n\n"]
    total = len(parts[0])
    number = 0
    while total < size:
        number += 1
        part = f"## Section {number}\n\n{section}"
        parts.append(part)
        total += len(part)
    return "".join(parts)


def scroll_wheel(box, button_number, times):
    """Turns the mouse wheel over the middle of a screen area (button 4 up, 5 down)."""
    x, y, width, height = box
    # One program for the whole turn: a program started for each notch took a tenth of a second,
    # four seconds a turn of 40, a wait's looks and its time-out standing still meanwhile.
    xdotool(*pointer_to(x + width // 2, y + height // 2), "click", "--repeat", str(times), "--delay", "20",
            str(button_number))


# A page that has moved after a turn of the wheel and then stayed put this long has come to rest.
WHEEL_REST = 1.0


def wheel_until(box, button_number, condition, what, again_after=5.0, position=None):
    """Turns the wheel over `box` until `condition` holds. A turn that reaches the page while it is
    still busy can go unseen on a loaded machine; as a person would, the wheel is turned again
    when nothing has moved for a while. With `position` (what a turn moves, such as the part at
    the top), the wheel is turned again as soon as the last turn has moved it and it has come to
    rest, rather than after `again_after`."""
    turned = [None]
    # The position last seen and when it was first seen.
    seen = [None, None]

    def done():
        if condition():
            return True
        now = time.monotonic()
        due = turned[0] is None or now - turned[0] > again_after
        if position is not None:
            here = position()
            if here != seen[0]:
                seen[0], seen[1] = here, now
            due = due or (turned[0] is not None and seen[1] > turned[0] and now - seen[1] >= WHEEL_REST)
        if due:
            scroll_wheel(box, button_number, 40)
            turned[0] = time.monotonic()
        return False

    wait_until(done, timeout=60, what=what)


def reader_section(app):
    """The part the reader shows at its top, as the outline marks it: its current heading."""
    rows = [node.name for node in find_all(app.accessible(), lambda node: role(node) == "list item"
                                           and may_be(node, pyatspi.STATE_SELECTED)
                                           and node.getState().contains(pyatspi.STATE_SELECTED) and has_room(node))]
    found = [int(match.group(1)) for match in (re.fullmatch(r"Part (\d+), heading level 2", name or "") for name in rows) if match]
    return found[0] if found else None


def marked_in_sight(app):
    """Whether the outline's marked row lies within the part of the outline the screen shows: the
    list is as long as its rows, and its scroll pane is what shows of it."""
    for row in find_all(app.accessible(), lambda node: role(node) == "list item" and may_be(node, pyatspi.STATE_SELECTED)
                        and node.getState().contains(pyatspi.STATE_SELECTED) and has_room(node)):
        pane = row.parent
        while pane is not None and role(pane) != "scroll pane":
            pane = pane.parent
        if pane is not None and lies_within(extents(row), extents(pane)):
            return True
    return False


def source_section(editor):
    """The part the source editor shows at its top: the last of its headings that starts above
    the editor's top edge."""
    top = extents(editor)[1]
    text = editor.queryText()
    section = None
    offset = 0
    for line in text_of(editor).split("\n"):
        found = re.fullmatch(r"## Part (\d+)", line)
        if found:
            if text.getCharacterExtents(offset, pyatspi.WINDOW_COORDS)[1] > top + 4:
                break
            section = int(found.group(1))
        offset += len(line) + 1
    return section


def sections_agree(app):
    """The parts the reader and the source show at their tops, once they are the same or next to
    each other; None until then."""
    reader, source = reader_section(app), source_section(source_editor(app))
    return (reader, source) if reader and source and abs(reader - source) <= 1 else None
