"""The outline beside a document lists its headings and takes the reader to the one chosen; Find…
opens the find bar over the document, counts the matches as the user types, steps through them
and closes with Escape; opened again it holds the last query selected, so that typing
replaces it. In Edit mode the rich-text editor takes the keyboard, Find marks the
matches in it, and Escape typed in it closes the bar. The document opened again from the
library, its page still held by the reader, lists its headings again."""

import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "DocumentView", "e2e"))
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "LibraryBrowser", "e2e"))

import pyatspi  # noqa: E402
from ostrel_e2e import (READER, RICH_TEXT_EDITOR, note_lost, Journey, JourneyFailure, check, click, do_action, extents, find_all, file_text, has_action, has_room,  # noqa: E402
                        luminance_at, press_key, role, screen_pixels, screenshot, wait_until, walk, xdotool, settled_extents,
                        again_until)
from library_support import open_from_list  # noqa: E402

from pane_steps import with_keyboard  # noqa: E402

RETURN = 0xff0d
ESCAPE = 0xff1b

# A long document: the last heading stands far below the first screen.
filler = "\n\n".join(f"Paragraph {number} of the filler, long enough to take a line of its own." for number in range(80))
markdown = (
    "# Tour\n\nThe needle is here.\n\n## Early\n\nAnother needle.\n\n" + filler
    + "\n\n## Far Away\n\nThe last needle at the end.\n"
)


def rows(app, frame):
    return [node.name for node in find_all(frame, lambda node: role(node) == "list item"
                                           and (node.name or "").endswith(tuple(f"heading level {level}" for level in range(1, 5))))]


def toggle_outline(app, frame):
    """View > Show Outline or Hide Outline, whichever the menu offers. A click that arrives while
    the window is still settling is lost: a person clicks again."""
    menu = app.find(lambda node: role(node) == "menu item" and node.name == "View", "the View menu")
    x, y, width, height = settled_extents(menu)
    for attempt in range(4):
        click(x + width // 2, y + height // 2)
        try:
            item = app.find(lambda node: role(node) == "menu item" and node.name in ("Show Outline", "Hide Outline")
                            and has_action(node, "click"), "the View menu's outline item", timeout=10)
            break
        except JourneyFailure:
            note_lost("the View menu's outline item")
            if attempt == 3:
                raise
    do_action(item, "click")


def reader_pixels(frame):
    """A sample of the reader's area: a column of pixels across its text."""
    x, y, width, height = settled_extents(frame)
    pixels = screen_pixels()
    column = x + width // 2
    return [round(luminance_at(pixels, column, row)) for row in range(y + 140, y + height - 40, 4)]


with Journey("shell-outline-and-find") as journey:
    app = journey.start_app_ready()
    path = journey.file("tour.md", markdown)
    check(journey.run_program(path) == 0, "the file was handed to the running window")
    window = app.wait_for_frame("tour.md")

    expected = ["Tour, heading level 1", "Early, heading level 2", "Far Away, heading level 2"]
    wait_until(lambda: rows(app, window) == expected, timeout=60, what=f"the outline's rows {expected}")
    screenshot(os.path.join(journey.artifacts, "shell-outline-and-find-outline.png"))

    # Back to the library the window showed, then the same document from its card: the reader
    # keeps the page and draws nothing anew, and the outline still lists the headings.
    back = app.find(lambda node: node.name == "Back" and role(node) == "push button" and has_room(node),
                    "the window's Back button")
    again_until(lambda: do_action(back, "click"), lambda: not app.frame("tour.md"), what="Back to the library")
    open_from_list(app, "tour.md")
    window = app.wait_for_frame("tour.md")
    wait_until(lambda: rows(app, window) == expected, timeout=60, what=f"the outline's rows {expected} after the library")
    check(not find_all(window, lambda node: node.name == "No headings in this document." and has_room(node)),
          "the outline does not say the document has no headings")

    # The View menu hides the outline and shows it again.
    toggle_outline(app, window)
    wait_until(lambda: not rows(app, window), what="the outline to hide")
    toggle_outline(app, window)
    wait_until(lambda: rows(app, window) == expected, what="the outline to come back")

    before = reader_pixels(window)
    # The outline's rows are made anew when the reader renders again.
    x, y, width, height = settled_extents(
        lambda: app.find(lambda node: role(node) == "list item" and node.name == "Far Away, heading level 2",
                         "the far heading"), what="the far heading")
    click(x + width // 2, y + height // 2)
    wait_until(lambda: reader_pixels(window) != before, what="the reader to scroll to the far heading")
    screenshot(os.path.join(journey.artifacts, "shell-outline-and-find-scrolled.png"))

    app.choose_menu("Edit", "Find", "Find\u2026", frame=window)
    field = app.find(lambda node: node.name == "Find in document" and node.getState().contains(pyatspi.STATE_VISIBLE),
                     "the find field")
    # The field takes the focus as the bar opens, where a window manager gives the window the keyboard.
    x, y, width, height = settled_extents(field)
    click(x + width // 2, y + height // 2)
    xdotool("type", "--delay", "60", "needle")

    def status(text):
        return lambda: find_all(window, lambda node: role(node) == "label" and node.name == text)
    wait_until(status("1 of 3"), what="the status '1 of 3'")
    screenshot(os.path.join(journey.artifacts, "shell-outline-and-find-found.png"))
    press_key(RETURN)
    wait_until(status("2 of 3"), what="Return to step to the second match")
    next_match = app.find(lambda node: role(node) == "push button" and node.name == "Next match", "the next-match button")
    do_action(next_match, "click")
    wait_until(status("3 of 3"), what="the next-match button to step to the third match")

    press_key(ESCAPE)
    wait_until(lambda: not find_all(window, lambda node: node.name == "Find in document"
                                    and node.getState().contains(pyatspi.STATE_VISIBLE)),
               what="Escape to close the find bar")
    screenshot(os.path.join(journey.artifacts, "shell-outline-and-find-closed.png"))

    # Find again: the field holds the last query selected, so that typing replaces it.
    app.choose_menu("Edit", "Find", "Find…", frame=window)
    field = app.find(lambda node: node.name == "Find in document" and node.getState().contains(pyatspi.STATE_VISIBLE)
                     and node.getState().contains(pyatspi.STATE_FOCUSED), "the find field with the keyboard")
    xdotool("type", "--delay", "60", "zebra")

    def field_text():
        # The entry's text is told by the editable inside it.
        for node in walk(field, 4):
            try:
                editable = node.queryText()
                text = editable.getText(0, editable.characterCount)
            except Exception:
                continue
            if text:
                return text
        return ""
    wait_until(lambda: field_text() == "zebra", what="the typing to replace the last query")
    wait_until(status("No matches"), what="the status 'No matches'")
    xdotool("key", "ctrl+a")
    xdotool("type", "--delay", "60", "needle")
    wait_until(status("1 of 3"), what="the status '1 of 3' for the query typed again")
    press_key(ESCAPE)
    wait_until(lambda: not find_all(window, lambda node: node.name == "Find in document"
                                    and node.getState().contains(pyatspi.STATE_VISIBLE)),
               what="Escape to close the find bar again")

    # Edit: the rich-text editor alone takes the pane and the keyboard. Closing the bar gave the
    # keyboard back to the reader, which keeps it until the editor takes it over: the editor is
    # the web view that stands elsewhere, below the format bar.
    reader_area = extents(next(node for node in find_all(window, lambda node: node.name == READER
                                                          and has_room(node, 100))))
    edit = app.find(lambda node: role(node) == "push button" and node.name == "Edit" and has_room(node),
                    "the toolbar's Edit button")
    do_action(edit, "click")

    def focused_editor():
        return with_keyboard(app, RICH_TEXT_EDITOR, elsewhere_than=reader_area)
    editor = wait_until(focused_editor, timeout=60, what="the rich-text editor to take the keyboard")
    # What is typed now goes into the document's text, with no click first.
    xdotool("type", "--delay", "60", "Typed first. ")
    wait_until(lambda: "Typed first." in file_text(path), timeout=60, what="the typing in the file")

    def marked():
        """How many sampled pixels of the editor are tinted as a marked match: yellow."""
        x, y, width, height = extents(editor)
        screen_width, screen_height, rgb = screen_pixels()
        count = 0
        for row in range(max(y, 0), min(y + height, screen_height), 2):
            for column in range(max(x, 0), min(x + width, screen_width), 2):
                offset = (row * screen_width + column) * 3
                red, green, blue = rgb[offset], rgb[offset + 1], rgb[offset + 2]
                if red > 200 and green > 190 and blue < red - 50:
                    count += 1
        return count

    check(marked() == 0, "the editor marks nothing before the search")
    app.choose_menu("Edit", "Find", "Find\u2026", frame=window)
    # The bar searches again for the query it was closed with.
    wait_until(status("1 of 3"), what="the status '1 of 3' in the editor")
    wait_until(lambda: marked() > 40, what="the editor to mark the matches")
    screenshot(os.path.join(journey.artifacts, "shell-outline-and-find-editor-found.png"))

    # Escape typed in the editor closes the bar.
    x, y, width, height = extents(editor)
    click(x + width // 2, y + min(height // 2, 300))
    wait_until(focused_editor, what="the editor to take the click")
    press_key(ESCAPE)
    wait_until(lambda: not find_all(window, lambda node: node.name == "Find in document"
                                    and node.getState().contains(pyatspi.STATE_VISIBLE)),
               what="Escape in the editor to close the find bar")

    # Closed at a match, the search leaves the editor there: what is typed next goes in its place,
    # not where the caret was before the search.
    app.choose_menu("Edit", "Find", "Find\u2026", frame=window)
    wait_until(status("1 of 3"), what="the status '1 of 3' in the editor again")
    app.find(lambda node: node.name == "Find in document" and node.getState().contains(pyatspi.STATE_VISIBLE)
             and node.getState().contains(pyatspi.STATE_FOCUSED), "the find field with the keyboard")
    press_key(RETURN)
    wait_until(status("2 of 3"), what="Return to step to the second match in the editor")
    press_key(ESCAPE)
    wait_until(lambda: not find_all(window, lambda node: node.name == "Find in document"
                                    and node.getState().contains(pyatspi.STATE_VISIBLE)),
               what="Escape in the field to close the find bar")
    wait_until(focused_editor, what="the editor to take the keyboard back")
    xdotool("type", "--delay", "60", "thread")
    wait_until(lambda: "Another thread." in file_text(path), timeout=60,
               what=f"the typing in place of the second match: {file_text(path)[:80]!r}")
    screenshot(os.path.join(journey.artifacts, "shell-outline-and-find-typed-at-match.png"))
    check(app.is_running(), "the application keeps running")
