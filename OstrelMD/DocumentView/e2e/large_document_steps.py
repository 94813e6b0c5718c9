"""Steps the large-document journeys share: the large file, the pane's "Loading…" and its status
strip, and small.md opened in Split by a start of its own."""

import os
import time

import pyatspi
from ostrel_e2e import (again_until, check, extents, find_all, find_first, has_room, pointer_to, role, screen_pixels,
                        wait_until, xdotool)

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


def end_shown(page):
    """Whether the reader shows the document's end: the page's blank foot under the last paragraph,
    taller than any space between blocks, in the lower half of the view (its edges aside: the pane's
    divider at the left, the scroll bar at the right)."""
    x, y, width, height = page
    inner = width - 56
    # The page's own colour where the foot would be (a notice may lie over the view's top).
    background = pixels_of((x + 16, y + height - 2, 1, 1))
    half = height // 2
    rows = pixels_of((x + 16, y + half, inner, half))
    run = longest = 0
    for row in range(half):
        blank = rows[row * inner * 3:(row + 1) * inner * 3] == background * inner
        run = run + 1 if blank else 0
        longest = max(longest, run)
    return longest >= 56


def view_of(page):
    """The reader's pixels, but its scroll bar's, which fades."""
    x, y, width, height = page
    return pixels_of((x + 16, y, width - 56, height))


def settled_view(page, what):
    """The reader's pixels once they have not changed for three seconds: the drag's last moves may be
    taken in a while after it, on a busy machine."""
    seen = [None, None]

    def steady():
        now = view_of(page)
        if now != seen[0]:
            seen[0], seen[1] = now, time.monotonic()
            return None
        return now if time.monotonic() - seen[1] >= 3 else None
    return wait_until(steady, timeout=120, what=what)


def drag_reader_thumb(page, from_y, to_y):
    """Presses the reader's scroll bar at `from_y` (where its thumb is), drags it to `to_y` in steps as
    a hand does, and lets go; again, as a person would, while the reader shows the same (a press that
    came while the reader was busy, or missed the thumb's edge)."""
    x, y, width, height = page
    bar = x + width - 5
    steps = []
    for step in range(1, 16):
        steps += ["mousemove", str(bar), str(from_y + (to_y - from_y) * step // 15), "sleep", "0.05"]
    before = view_of(page)
    again_until(lambda: xdotool(*pointer_to(bar, from_y), "sleep", "0.5", "mousedown", "1", "sleep", "0.2", *steps,
                                "sleep", "0.2", "mouseup", "1"),
                lambda: view_of(page) != before, "the drag of the reader's scroll bar to move the reader", attempts=3, timeout=20)


def thumb_middle(page, near):
    """Where on the screen the middle of the reader's scroll bar thumb is, as a person looks before
    pressing it (after a drag it is only about where the drag left it, `near`): the bar shows while
    the pointer moves over it, and the thumb is the longest run of its column darker than its track.
    A bar that does not show is pressed at `near`."""
    x, y, width, height = page
    moves = [0]

    def longest_dark_run(column):
        shades = [sum(column[row * 3:row * 3 + 3]) for row in range(height)]
        track = max(set(shades), key=shades.count)
        best = (0, 0)
        start = None
        for row, shade in enumerate(shades + [track]):
            if shade < track - 60:
                start = row if start is None else start
            elif start is not None:
                best = max(best, (row - start, start))
                start = None
        return best

    def found():
        # Thin at the edge until the pointer is over it, wider then; it fades once the pointer rests.
        length, top = max(longest_dark_run(pixels_of((x + width - edge, y, 1, height))) for edge in range(1, 10))
        if length >= 8:
            return y + top + length // 2
        moves[0] += 1
        xdotool(*pointer_to(x + width - 5 - moves[0] % 2, near))
        return None
    until = time.monotonic() + 10
    while time.monotonic() < until:
        middle = found()
        if middle is not None:
            return middle
        time.sleep(0.1)
    return near


def reader_scroll_bar_spans_the_document(app):
    """In Read on large.md with the reader near its end (laid out a stretch at a time): its scroll bar's
    thumb dragged up to the middle of the track takes the reader away from the end, and dragged to the
    bottom again shows the end; once the reader has settled it stays where the drag left it (the bar
    spanned only the stretch laid out, and the view then moved on by itself). Where in the document
    the middle of the track is, the reader's own tests show."""
    page = reader_box(app)
    x, y, width, height = page
    drag_reader_thumb(page, thumb_middle(page, y + height - 8), y + height // 2)
    middle = settled_view(page, "the reader to settle after the drag to the middle")
    check(not end_shown(page), "the middle of the track shows no end of large.md")
    time.sleep(5)
    check(view_of(page) == middle, "the reader stayed where the drag to the middle left it")
    drag_reader_thumb(page, thumb_middle(page, y + height // 2), y + height - 2)
    wait_until(lambda: end_shown(page), timeout=60, what="the bottom of the track to show large.md's end")
    bottom = settled_view(page, "the reader to settle at the end")
    time.sleep(5)
    check(view_of(page) == bottom, "the reader stayed at the end")
