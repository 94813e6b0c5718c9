"""Turning from the rich-text editor, what comes opens where it stood: Edit to Read opens the reader
at the part the editor shows, and Edit to Split brings the source and the reader beside it there,
neither shown first at another place while it gets there. The editor is taken to a part by finding
a sentence of it."""

import os

import pyatspi
import screen_capture
from ostrel_e2e import (Journey, check, click, find_all, has_room, ink, press_key, resize_window, screenshot,
                        settled_extents, wait_until, xdotool)

from pane_steps import (WRAPPED, choose_mode, label, open_from_list, reader_box, reader_section, sections_agree,
                        start_settings, start_with_folder, watch_turn)

TITLE = "wrapped.md"
ESCAPE = 0xff1b


def find_part(app, query, status):
    """Edit › Find of `query`, a sentence of a part, until the bar tells `status`: the editor shows
    the first match, at the bottom of the editor when it comes from above, and the bar is closed
    again. The bar opens with the last query, so each query has a status of its own."""
    app.choose_menu("Edit", "Find", "Find\u2026", frame=app.frame(TITLE))
    field = app.find(lambda node: node.name == "Find in document" and node.getState().contains(pyatspi.STATE_VISIBLE)
                     and has_room(node), "the find field")
    x, y, width, height = settled_extents(field)
    click(x + width // 2, y + height // 2)
    xdotool("key", "ctrl+a")
    xdotool("type", "--delay", "40", query)
    label(app, status)
    press_key(ESCAPE)
    wait_until(lambda: not find_all(app.frame(TITLE), lambda node: node.name == "Find in document"
                                    and node.getState().contains(pyatspi.STATE_VISIBLE)),
               what="Escape to close the find bar")


def shot(journey, name):
    screenshot(os.path.join(journey.artifacts, f"pane-rich-places-{name}.png"))


def jump_shot(journey, name):
    """Keeps a screen read while the turn showed the halves at another place."""
    return lambda screen: screen_capture.write_png(os.path.join(journey.artifacts, f"pane-rich-places-{name}-jump.png"),
                                                   *screen)


with Journey("pane-rich-places") as journey:
    start_settings(editor_style="richText")
    app, folder = start_with_folder(journey, "Places", {TITLE: WRAPPED})
    open_from_list(app, TITLE)
    resize_window(TITLE, 1400, 900)
    wait_until(lambda: ink(reader_box(app)) > 0, what="the reader to show wrapped.md")
    check(reader_section(app) is None, "the reader starts at the document's start")

    # Edit to Read, the editor taken far down: the reader opens at the part the editor shows.
    choose_mode(app, "Edit")
    find_part(app, "Sentence 60.15 of", "1 of 1")
    row = reader_box(app)
    try:
        part = watch_turn(app, "Read", row, lambda: reader_section(app) if 53 <= (reader_section(app) or 0) <= 60 else None,
                          "the reader to open at the part the editor showed, just above part 60",
                          jump_shot(journey, "edit-to-read"))
    finally:
        shot(journey, "edit-to-read")

    # Edit to Split, the editor taken further: the source and the reader beside it come there,
    # not to the place read last.
    choose_mode(app, "Edit")
    # Sentences 85.1 and 85.10 to 85.15.
    find_part(app, "Sentence 85.1", "1 of 7")
    row = reader_box(app)
    def there():
        agreed = sections_agree(app)
        return agreed if agreed and all(78 <= section <= 85 for section in agreed) else None
    try:
        watch_turn(app, "Split", row, there, f"the source and the reader to come where the editor stood, just above "
                                             f"part 85, not to part {part}, read last", jump_shot(journey, "edit-to-split"))
    finally:
        shot(journey, "edit-to-split")

    check(app.is_running(), "the application keeps running")
