"""The reader and the source keep to the part being read. The outline keeps the part read in sight
as the reader moves far down. A window made narrower while reading leaves the same part at the
reader's top, though its text wraps anew; turning from Read to Split brings the source, kept open
from an earlier Split, to the part the reader shows, the document's start too; turning from Edit
to Split brings the reader to the place the source shows, and turning from Edit to Read opens the
reader there. The file changed on disk then, the outline still marks the part read."""

import os

import pyatspi
from ostrel_e2e import (Journey, check, extents, find_all, has_room, ink, may_be, resize_window, role, screenshot,
                        wait_until)

from pane_steps import (WRAPPED, choose_mode, marked_in_sight, open_from_list, reader_box, reader_section,
                        scroll_wheel, sections_agree, settled, source_editor, source_section, start_settings,
                        start_with_folder, text_of, wheel_until)

TITLE = "wrapped.md"
START = "Wrapped, heading level 1"
ADDED = "Part 101"


def next_part_down(app, box, part, what):
    """Turns the wheel a notch at a time over the reader until the outline marks another part than
    `part`, and gives that part. From the part at its top the reader goes on to the next one; a
    reader that only kept its scroll offset reports the earlier part it really shows."""
    def moved_on():
        now = reader_section(app)
        if now is not None and now != part:
            return now
        scroll_wheel(box, 5, 1)
        return None
    return wait_until(moved_on, what=what)


def narrower_than(app, box):
    """The reader's area once it is narrower than `box`."""
    now = reader_box(app)
    return now if now[2] < box[2] else None


def at_start(app):
    """Whether the outline marks the document's title: the reader is at the start."""
    return any(node.name == START for node in find_all(app.accessible(), lambda node: role(node) == "list item"
                                                        and may_be(node, pyatspi.STATE_SELECTED)
                                                        and node.getState().contains(pyatspi.STATE_SELECTED)
                                                        and has_room(node)))


def marked_rows(app):
    """The names of the outline's marked rows."""
    return tuple(node.name for node in find_all(app.accessible(), lambda node: role(node) == "list item" and has_room(node)
                                                 and node.getState().contains(pyatspi.STATE_SELECTED)))


def shot(journey, name):
    screenshot(os.path.join(journey.artifacts, f"pane-split-places-{name}.png"))


with Journey("pane-split-places") as journey:
    # Edit shows the source: turning from Edit to Split turns from the source.
    start_settings(editor_style="markdown")
    app, folder = start_with_folder(journey, "Places", {TITLE: WRAPPED})
    open_from_list(app, TITLE)
    resize_window(TITLE, 1400, 900)
    wait_until(lambda: ink(reader_box(app)) > 0, what="the reader to show wrapped.md")

    # Split once, at the top, so that the editor is open when the reader is scrolled in Read.
    choose_mode(app, "Split")
    wait_until(lambda: text_of(source_editor(app)) == WRAPPED, what="the editor to hold wrapped.md")
    choose_mode(app, "Read")

    # Read in the middle, then the window made narrower: the same part stays at the top.
    page = reader_box(app)
    wheel_until(page, 5, lambda: (reader_section(app) or 0) >= 40, "the reader scrolled to the middle",
                position=lambda: reader_section(app))
    part = settled(lambda: reader_section(app), "the outline to mark the part read")
    try:
        wait_until(lambda: marked_in_sight(app), what=f"the outline to show its marked row, part {part}")
    finally:
        shot(journey, "outline-in-sight")
    resize_window(TITLE, 1100, 900)
    page = wait_until(lambda: narrower_than(app, page), what="the reader to narrow with the window")
    try:
        after = next_part_down(app, page, part, "the reader scrolled on from the part read")
        check(part < after <= part + 3, f"narrowed at part {part}, the reader goes on to part {after}, the next one")
    finally:
        shot(journey, "narrowed")
    resize_window(TITLE, 1400, 900)
    wait_until(lambda: reader_box(app)[2] > page[2], what="the reader to widen with the window")

    # Read to Split: the source, left at the top, comes to the part the reader shows, and the
    # reader, narrowed to its half, still shows it.
    part = settled(lambda: reader_section(app), "the outline to mark the part read")
    choose_mode(app, "Split")
    try:
        agreed = wait_until(lambda: sections_agree(app), what="the source to come to the part the reader shows")
        check(abs(agreed[1] - part) <= 1, f"in Read at part {part}, the source shows part {agreed[1]} beside it")
        half = reader_box(app, right_of=extents(source_editor(app)))
        after = next_part_down(app, half, agreed[0], "the reader beside the source scrolled on")
        check(agreed[0] < after <= agreed[0] + 3,
              f"beside the source at part {agreed[0]}, the reader goes on to part {after}, the next one")
    finally:
        shot(journey, "read-to-split")

    # Read to Split at the document's start: the source, beside the reader, comes to it too.
    choose_mode(app, "Read")
    wheel_until(reader_box(app), 4, lambda: at_start(app), "the reader scrolled up to the start",
                position=lambda: reader_section(app))
    choose_mode(app, "Split")
    try:
        wait_until(lambda: at_start(app) and source_section(source_editor(app)) is None,
                   what="the source to come up to the start beside the reader")
    finally:
        shot(journey, "read-to-split-start")

    # Edit to Split, the source at the start and the reader read on further: the reader comes to it.
    choose_mode(app, "Read")
    wheel_until(reader_box(app), 5, lambda: (reader_section(app) or 0) >= 30, "the reader scrolled on alone",
                position=lambda: reader_section(app))
    settled(lambda: reader_section(app), "the outline to mark the part read")
    choose_mode(app, "Edit")
    editor = source_editor(app)
    check(source_section(editor) is None, "the source is still at the start")
    choose_mode(app, "Split")
    try:
        wait_until(lambda: at_start(app), what="the reader to come to the start, where the source is")
        check(source_section(source_editor(app)) is None, "the source stays at the start beside the reader")
    finally:
        shot(journey, "edit-to-split-start")

    # Edit to Read, the source scrolled on alone: the reader opens at the part the source shows.
    choose_mode(app, "Edit")
    editor = source_editor(app)
    wheel_until(extents(editor), 5, lambda: (source_section(source_editor(app)) or 0) >= 60, "the source scrolled on alone",
                position=lambda: source_section(source_editor(app)))
    part = settled(lambda: source_section(source_editor(app)), "the source to stop")
    choose_mode(app, "Read")
    try:
        wait_until(lambda: abs((reader_section(app) or 0) - part) <= 1,
                   what=f"the reader to open at part {part}, where the source stood")
    finally:
        shot(journey, "edit-to-read")

    # The file changed on disk meanwhile: the reader draws it anew where it stands, and the outline,
    # told again, still marks the part read there, not the document's title.
    with open(os.path.join(folder, TITLE), "a", encoding="utf-8") as handle:
        handle.write(f"\n## {ADDED}\n\nA part added on disk.\n")
    wait_until(lambda: find_all(app.accessible(), lambda node: role(node) == "list item" and node.name == f"{ADDED}, heading level 2"),
               timeout=60, what="the outline to list the part added on disk")
    try:
        rows = settled(lambda: marked_rows(app), "the outline's mark to settle")
        near = {f"Part {number}, heading level 2" for number in range(part - 1, part + 2)}
        check(len(rows) == 1 and rows[0] in near, f"at part {part} as the file changed, the outline marks {rows}")
    finally:
        shot(journey, "changed-on-disk")

    check(app.is_running(), "the application keeps running")
