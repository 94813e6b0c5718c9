"""Typing at once at the end of a long document. The source editor measures the lines of a 5 MB text
for many seconds after it shows it (longer on a busy machine), and the text above the caret grows
meanwhile: the caret's line stays in sight at every key, in Edit and in Split, and once the text is
measured Split's reader shows the end the person types at. While the first count of its words runs,
the status strip tells no count, never 0 words."""

import os
import re

import pyatspi
from ostrel_e2e import (Journey, check, click, do_action, find_all, has_room, key, screenshot, settled_extents, type_text,
                        wait_until)

from pane_steps import button, choose_mode, open_from_list, reader_section, source_editor, start_with_folder

# Typed one key at a time; each key must show with the caret's line in sight.
TYPED = "giraffe okapi "
# Few parts, so that the outline lists every one of them on the screen and marks the one read.
PARTS = 12


def long_markdown(size):
    """PARTS numbered parts of numbered paragraphs, `size` bytes in all, as a long report has them."""
    paragraph = ("Paragraph {}: some *emphasis*, a [link](https://example.org) and `code`, "
                 "as a long report has them.\n\n")
    per_part = size // PARTS // len(paragraph.format(100000)) + 1
    parts = ["# Long\n\n"]
    number = 0
    for part in range(1, PARTS + 1):
        parts.append(f"## Part {part}\n\n")
        for _ in range(per_part):
            number += 1
            parts.append(paragraph.format(number))
    return "".join(parts)


TEXT = long_markdown(5 * 1024 * 1024)


# The status strip reads as one sentence, "N words, State", or only "State" while there is no count.
STRIP_COUNT = re.compile(r"^([\d,.]+) words, ")


def strip_count(app):
    """The word count the status strip tells, or None while it tells none."""
    strips = find_all(app.accessible(), lambda node: bool(STRIP_COUNT.match(node.name or "")) and has_room(node, 1))
    return int(re.sub(r"[,.]", "", STRIP_COUNT.match(strips[0].name).group(1))) if strips else None


def first_count(app):
    """Waits for the status strip's first count of a long text just opened, looking at it all the while."""
    seen = []

    def counted():
        seen.append(strip_count(app))
        return seen[-1]
    count = wait_until(counted, timeout=180, what="the status strip to tell the long text's word count")
    check(0 not in seen, "the status strip told no count while the first one ran, never 0 words")
    return count


def caret(editor):
    text = editor.queryText()
    return text.caretOffset, text.characterCount


def caret_in_sight(editor):
    """Whether the caret's character lies within the editor's area on the screen."""
    text = editor.queryText()
    # The character typed last, before the caret: at the text's end there is none after it.
    _, y, _, height = text.getCharacterExtents(max(0, text.caretOffset - 1), pyatspi.WINDOW_COORDS)
    _, top, _, shown = editor.queryComponent().getExtents(pyatspi.WINDOW_COORDS)
    return height > 0 and top <= y and y + height <= top + shown


def caret_to_end(editor):
    """A click into the text and Ctrl+End, until the caret is at the end (a click lost while the
    window settles is given again)."""
    x, y, width, height = settled_extents(editor)

    def at_end():
        offset, count = caret(editor)
        if offset >= count - 1:
            return True
        click(x + width // 2, y + height // 2)
        key("ctrl+End")
        return False
    wait_until(at_end, timeout=60, what="the caret at the end of the text")


def type_in_sight(editor, what):
    """Types TYPED a key at a time; after each, the key lands and the caret's line is in sight, and it
    is still in sight when the next key is pressed."""
    for index, character in enumerate(TYPED):
        before, _ = caret(editor)
        type_text(character)
        wait_until(lambda: caret(editor)[0] > before, timeout=30, what=f"key {index + 1} typed in {what}")
        wait_until(lambda: caret_in_sight(editor), timeout=10,
                   what=f"the caret's line in sight after key {index + 1} in {what}")
        if index + 1 < len(TYPED):
            check(caret_in_sight(editor), f"the caret's line still in sight before key {index + 2} in {what}")


with Journey("pane-typing-long-text") as journey:
    app, folder = start_with_folder(journey, "Reports", {"edit.md": TEXT, "split.md": TEXT})

    # Edit: the text given, the caret to its end and typing at once, while the editor still measures.
    open_from_list(app, "edit.md")
    choose_mode(app, "Edit")
    editor = source_editor(app)
    check(first_count(app) > 1000, "the status strip counts the long text's words")
    wait_until(lambda: caret(editor)[1] >= len(TEXT) - 1, timeout=180, what="the editor to hold the long text")
    caret_to_end(editor)
    type_in_sight(editor, "Edit")
    screenshot(os.path.join(journey.artifacts, "pane-typing-long-text-edit.png"))

    # Split, on another long text just opened: the same at every key, and once the text is measured
    # the reader shows the last part, where the caret is.
    do_action(button(app, "Back"), "click")
    open_from_list(app, "split.md")
    choose_mode(app, "Split")
    editor = source_editor(app)
    wait_until(lambda: caret(editor)[1] >= len(TEXT) - 1, timeout=180, what="the editor to hold the other long text")
    caret_to_end(editor)
    type_in_sight(editor, "Split")
    wait_until(lambda: reader_section(app) == PARTS, timeout=240,
               what=f"the reader to show part {PARTS}, where the caret is")
    check(caret_in_sight(editor), "the caret's line in sight once the text is measured")
    screenshot(os.path.join(journey.artifacts, "pane-typing-long-text-split.png"))
    check(app.is_running(), "the application keeps running")
