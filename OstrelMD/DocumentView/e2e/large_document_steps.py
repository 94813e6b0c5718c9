"""Steps the large-document journeys share: the large file, the pane's "Loading…" and its status
strip, and small.md opened in Split by a start of its own."""

import os
import time

import pyatspi
from ostrel_e2e import extents, find_all, find_first, has_room, role, screen_pixels, wait_until

from pane_steps import (SOURCE_EDITOR, WHEEL_REST, choose_mode, click_into, on_screen, reader_box, sectioned_markdown,
                        start_settings, wheel_until)

LOADING = "Loading\u2026"
# Large enough that reading, decoding and drawing its start take a while, small enough for CI.
LARGE_SIZE = 40 * 1024 * 1024
LARGE_TEXT = sectioned_markdown("Large", LARGE_SIZE)
SMALL_TEXT = "# Small\n\nA short note.\n"
# How long the editor may take to put the whole text in, on a busy machine.
FILL_WITHIN = 300
# Where large.md's last part starts.
LAST_PART = LARGE_TEXT.rindex("\n## Section ") + 1
# How far below the editor's top a line a few parts further down stands at most (a part of sixty
# paragraphs takes some thousands of pixels in the narrow editor).
FEW_PARTS_DOWN = 30000


def label_shown(app, text):
    application = app.accessible()
    return bool(application and find_all(application, lambda node: role(node) == "label" and node.name == text
                                         and has_room(node, 1)))


def loading_shown(app):
    return label_shown(app, LOADING)


def status_says(app, state):
    """The status strip under the editor while it says `state` ("N words, State", or the state
    alone until the words are counted)."""
    application = app.accessible()
    # The name first, as the tree read at once gives it: asked of every node, its place took a call each.
    return application and find_first(application, lambda node: node.name is not None
                                      and (node.name == state or node.name.endswith(f" words, {state}"))
                                      and has_room(node, 1))


def file_start(path, size):
    with open(path, encoding="utf-8") as handle:
        return handle.read(size)


def inserted(before, after):
    """What was typed into a file at one place, from its text `before` and `after`, or None where the
    rest of its text was not kept around it."""
    kept = 0
    while kept < len(before) and after[kept] == before[kept]:
        kept += 1
    if not after.endswith(before[kept:]):
        return None
    return after[kept:len(after) - (len(before) - kept)]


def small_in_split(journey, folder, autosave):
    """small.md opened in Split with autosave on or off: the application, and where the source
    editor's half stands (where a "Loading…" of the next document will)."""
    start_settings(files_autosave=autosave)
    app = journey.start_app(os.path.join(folder, "small.md"))
    app.wait_until_ready()
    app.wait_for_frame("small.md", timeout=240)
    app.dismiss_splash()
    choose_mode(app, "Split")
    return app, extents(wait_until(lambda: on_screen(app, SOURCE_EDITOR), timeout=120,
                                   what="small.md's source editor in Split")[0])


def below_editor_top(editor, offset):
    """How far below the source editor's top edge the line holding `offset` stands."""
    top = editor.queryComponent().getExtents(pyatspi.WINDOW_COORDS).y
    return editor.queryText().getCharacterExtents(offset, pyatspi.WINDOW_COORDS)[1] - top


def pixels_of(box):
    """What the screen shows in an area, row by row."""
    x, y, width, height = box
    screen_width, _, rgb = screen_pixels()
    return b"".join(bytes(rgb[(row * screen_width + x) * 3:(row * screen_width + x + width) * 3])
                    for row in range(y, y + height))


def at_rest(box, rest=WHEEL_REST):
    """What an area shows once it has shown it unchanged for `rest` seconds; None while it changes."""
    first = pixels_of(box)
    time.sleep(rest)
    return first if pixels_of(box) == first else None


def reader_follows_to_the_end(app, editor, shift=0):
    """In Split on large.md (its text `shift` characters further on in the editor): Ctrl+End in the
    editor takes the reader beside it to the last part, laid out far lower than the page engine
    places anything at once (it showed the start, its scroll bar at the bottom), and a wheel turn up
    over the reader moves both: the editor follows the part the reader shows at its top, so the line
    the editor had at its top at the end comes down a little way (the reader stood hundreds of parts
    short, or did not move at all). One Ctrl+End is enough: the editor, measuring its long text for
    minutes, moved with the caret at every step and told its place only once it stood still, so
    the reader stayed at the start while it measured."""
    page = reader_box(app, right_of=extents(editor))
    # The reader may still be drawing the text handed to it: what it shows once it is at rest.
    drawn = wait_until(lambda: at_rest(page), timeout=FILL_WITHIN, what="the reader beside the editor to come to rest")
    height = editor.queryComponent().getExtents(pyatspi.WINDOW_COORDS).height
    end = shift + len(LARGE_TEXT) - 1
    click_into(editor, end=True)
    wait_until(lambda: pixels_of(page) != drawn and 0 <= below_editor_top(editor, end) < height, timeout=120,
               what="the reader to follow the editor to large.md's end")
    # The first line at the editor's top at the end: from the last part's heading on.
    top_line = shift + LAST_PART
    while below_editor_top(editor, top_line) < 0:
        top_line = LARGE_TEXT.index("\n", top_line - shift) + 1 + shift
    wheel_until(page, 4, lambda: 20 < below_editor_top(editor, top_line) < FEW_PARTS_DOWN,
                "a wheel turn over the reader to bring the editor up a little way with it, to the line it followed",
                position=lambda: below_editor_top(editor, top_line))
