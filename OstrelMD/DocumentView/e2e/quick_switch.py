"""A long document left for a short note and chosen again comes back at the part read: one at a
time, and over and over in quick succession, a few tenths of a second between the clicks on
Recents, as a person glances at the note and back. The page may still be drawing one document,
or taking it to its place, when the next is chosen; what it shows meanwhile is no place read."""

import os
import time

import pyatspi
from ostrel_e2e import (Journey, check, extents, find_all, has_room, ink, may_be, pointer_to, role, screenshot,
                        wait_until, xdotool)

from pane_steps import centre_click, reader_box, select_recent, settled

LONG_NAME = "long.md"
NOTE_NAME = "note.md"
PART = "Part 6, heading level 2"
NOTE_TOP = "Note, heading level 1"
# Two megabytes in thousands of short parts, as a long report has them: the page takes a while to
# draw it and its outline, and a click on the note comes meanwhile.
LONG = "# Long\n\nThe opening paragraph.\n" + "".join(
    f"\n## Part {number}\n\nParagraph {number} of the report. "
    + "Filler words about the field and the farm go on for a while so the part is a fair size. " * 6 + "\n"
    for number in range(1, 3501))
NOTE = "# Note\n\n" + "\n\n".join(f"Line {number} of the note." for number in range(1, 51)) + "\n"
# The rounds of quick clicks: how many, and the pause after each. Each ends on the long one.
ROUNDS = ((2, 0.2), (4, 0.2), (4, 0.1))


def marked(app):
    """The outline's marked row beside the shown document: the part the reader shows at its top."""
    rows = [node.name for node in find_all(app.accessible(), lambda node: role(node) == "list item"
                                           and (node.name or "").endswith(("heading level 1", "heading level 2"))
                                           and may_be(node, pyatspi.STATE_SELECTED)
                                           and node.getState().contains(pyatspi.STATE_SELECTED) and has_room(node))]
    return rows[0] if rows else None


def quick_click(app, name):
    """A click on the document's row in Recents, aimed where the row is now and given at once: a
    person glancing from one document to another does not wait for the window to settle."""
    row = app.find(lambda node: role(node) == "list item" and (node.name or "").startswith(name) and has_room(node),
                   f"{name} in Recents")
    x, y, width, height = extents(row)
    xdotool(*pointer_to(x + width // 2, y + height // 2), "click", "1")


def back_at_part(journey, app, what):
    """Waits until the long document shows at the part read, and stays there."""
    wait_until(lambda: app.frame(LONG_NAME), timeout=60, what=f"the window to show {LONG_NAME} {what}")
    try:
        wait_until(lambda: marked(app) == PART, timeout=90, what=f"{LONG_NAME} shown at {PART} {what}")
        shown = settled(lambda: marked(app), f"the part {LONG_NAME} shows {what} to stay", steady_for=2.0)
    finally:
        screenshot(os.path.join(journey.artifacts, f"pane-quick-switch-{what.replace(' ', '-')}.png"))
    check(shown == PART, f"{LONG_NAME} stays at {PART} {what} (the outline marks {shown})")


with Journey("pane-quick-switch") as journey:
    app = journey.start_app_ready()
    # Both handed to the window, so that Recents lists them.
    for name, text in ((LONG_NAME, LONG), (NOTE_NAME, NOTE)):
        check(journey.run_program(journey.file(name, text), timeout=120) == 0, f"{name} was handed to the window")
        app.wait_for_frame(name, timeout=120)
    select_recent(app, LONG_NAME, lambda: app.frame(LONG_NAME))
    wait_until(lambda: ink(reader_box(app)) > 0, timeout=90, what=f"the reader to show {LONG_NAME}")

    # The part read, chosen in the outline.
    wait_until(lambda: marked(app) is not None, timeout=90, what=f"the outline beside {LONG_NAME}")
    centre_click(lambda: app.find(lambda node: role(node) == "list item" and node.name == PART and has_room(node),
                                  f"{PART} in the outline"), f"{PART} in the outline")
    wait_until(lambda: marked(app) == PART, timeout=60, what=f"the reader to go to {PART}")
    settled(lambda: marked(app), "the reader to come to rest at the part chosen", steady_for=2.0)

    # One at a time: the note, and the long one again.
    select_recent(app, NOTE_NAME, lambda: app.frame(NOTE_NAME))
    wait_until(lambda: marked(app) == NOTE_TOP, timeout=60, what=f"the outline beside {NOTE_NAME}")
    select_recent(app, LONG_NAME, lambda: app.frame(LONG_NAME))
    back_at_part(journey, app, "chosen again")

    # Quickly, round after round, ending on the long one each time.
    for number, (clicks, pause) in enumerate(ROUNDS, start=1):
        for click_number in range(clicks):
            quick_click(app, NOTE_NAME if click_number % 2 == 0 else LONG_NAME)
            time.sleep(pause)
        if not app.frame(LONG_NAME):
            # A click that landed as the list sorted itself anew chose nothing: a person clicks again.
            select_recent(app, LONG_NAME, lambda: app.frame(LONG_NAME))
        back_at_part(journey, app, f"after round {number}")
    check(app.is_running(), "the application keeps running")
