"""The keyboard goes to the document a person turns to. Switched from reading to Edit or Split, the
editor takes it, the rich-text page and the markdown source alike, so typing goes into the text
with no click first; what is typed before the rich-text page is ready goes into the text too. Escape
in a find bar closes the bar and leaves the keyboard in the document: the reader scrolls with End,
the editors take what is typed next. The outline lists the headings made in the rich-text editor."""

import os
import re

from ostrel_e2e import (Journey, check, click, do_action, extents, file_text, find_all, has_room, key, role, screenshot,
                        settled_extents, text_shown, wait_for_reader_drawn, wait_until, xdotool)
from pane_steps import SOURCE_EDITOR, WEB_VIEWS, area_pixels, centre_click, moved, on_screen, start_settings, with_keyboard

TITLE = "heron.md"
READER_FIND = "Find in document"
filler = "\n\n".join(f"Paragraph {number} about the heron by the water, long enough for a line." for number in range(60))
MARKDOWN = "# Heron\n\nThe heron waits.\n\n" + filler + "\n\n## End\n\nThe last heron.\n"
OTHER_TITLE = "crane.md"
OTHER_MARKDOWN = "# Crane\n\nThe crane stands in the reeds.\n\n## Legs\n\nLong legs.\n"


def click_button(app, name):
    """A click with the pointer on a toolbar button, as a person switches modes."""
    centre_click(app.find(lambda node: role(node) in ("push button", "toggle button") and node.name == name
                          and has_room(node), f"the toolbar's {name} button"))


def type_into_file(path, words, what):
    xdotool("type", "--delay", "60", words)
    wait_until(lambda: words.strip() in file_text(path), timeout=60, what=what)


def find_and_escape(app, field, what):
    """Ctrl+F opens the find bar with the keyboard in its field; a search, then Escape closes it.
    The reader's bar leaves the screen; the source editor's slides away keeping its size. Over the
    reader and the rich-text editor, Escape waits until the bar counts the matches (the first found
    and selected): the search runs after the typing, and a person sees it before going on."""
    key("ctrl+f")
    entry = wait_until(lambda: with_keyboard(app, field, least=1), what=f"the find field '{field}' to take the keyboard {what}")
    xdotool("type", "--delay", "60", "heron")
    # The last query was selected: the typing took its place.
    wait_until(lambda: text_shown(entry) == "heron",
               what=f"the typing to replace the find field's last query {what}")
    if field == READER_FIND:
        # The search has selected its first match before Escape leaves it there.
        wait_until(lambda: find_all(app.accessible(), lambda node: role(node) == "label" and " of " in (node.name or "")
                                    and has_room(node, 1)), what=f"the find bar to count the matches {what}")
    key("Escape")
    wait_until(lambda: not with_keyboard(app, field, least=1), what=f"Escape to take the keyboard out of the find bar {what}")
    if field == READER_FIND:
        wait_until(lambda: not find_all(app.accessible(), lambda node: node.name == field and has_room(node)),
                   what=f"Escape to close the find bar {what}")


def selected_text(editor):
    text = editor.queryText()
    if text.getNSelections() < 1:
        return ""
    start, end = text.getSelection(0)
    return text.getText(start, end)


def shot(journey, name):
    screenshot(os.path.join(journey.artifacts, f"document-view-keyboard-{name}.png"))


with Journey("document-view-keyboard") as journey:
    app = journey.start_app_ready()
    path = journey.file(TITLE, MARKDOWN)
    check(journey.run_program(path) == 0, "the file was handed to the running window")
    app.wait_for_frame(TITLE)
    wait_for_reader_drawn(app)

    # Reading: Escape in the find bar leaves the keyboard in the reader, which End scrolls.
    find_and_escape(app, READER_FIND, "over the reader")
    reader = wait_until(lambda: with_keyboard(app, WEB_VIEWS), what="the reader to have the keyboard after Escape")
    before = area_pixels(extents(reader))
    key("End")
    wait_until(lambda: moved(before, area_pixels(extents(reader))), what="End to scroll the reader")
    shot(journey, "reader")

    # A click in the reader, then Edit: the rich-text page takes the keyboard.
    reader_area = settled_extents(reader)
    x, y, width, height = reader_area
    click(x + width // 2, y + height // 2)
    click_button(app, "Edit")
    wait_until(lambda: with_keyboard(app, WEB_VIEWS, elsewhere_than=reader_area), timeout=60,
               what="the rich-text editor to take the keyboard")
    type_into_file(path, "Rich first. ", "the typing in the rich-text editor to reach the file")

    # Escape in the find bar gives the keyboard back to the rich-text page, the search's match
    # (the heading's "Heron") still selected: Left goes to its start, and the typing goes in there.
    find_and_escape(app, READER_FIND, "over the rich-text editor")
    key("Left")
    type_into_file(path, "After find. ", "the typing after Escape to reach the rich-text editor")
    shot(journey, "rich")
    check("# Rich first. After find. Heron\n" in file_text(path),
          "the typing after Escape went in at the match Find left selected: " + repr(file_text(path)[:80]))

    # Split: the markdown source beside the reader takes the keyboard, and again after Escape. Its
    # caret stands where the rich-text editor's was, so the typing carries on where it left off.
    click_button(app, "Split")
    wait_until(lambda: with_keyboard(app, SOURCE_EDITOR), timeout=60, what="the source editor to take the keyboard in Split")
    type_into_file(path, "Split typed. ", "the typing in Split to reach the file")
    check("# Rich first. After find. Split typed. Heron\n" in file_text(path),
          "the typing in Split carried on at the rich-text editor's caret: " + repr(file_text(path)[:80]))
    find_and_escape(app, READER_FIND, "in Split")
    wait_until(lambda: with_keyboard(app, SOURCE_EDITOR), what="the source editor to have the keyboard after Escape")
    type_into_file(path, "Split after find. ", "the typing after Escape in Split to reach the file")
    shot(journey, "split")

    # Another document, opened while reading, then Edit with the typing at once: its editor opens
    # and the rich-text page loads while the keys come, and every one goes into the text in order,
    # where the caret starts.
    click_button(app, "Read")
    wait_until(lambda: not on_screen(app, SOURCE_EDITOR), what="the source editor to go with Read")
    other = journey.file(OTHER_TITLE, OTHER_MARKDOWN)
    check(journey.run_program(other) == 0, "the other file was handed to the running window")
    app.wait_for_frame(OTHER_TITLE)
    wait_until(lambda: on_screen(app, "Crane, heading level 1", least=5), timeout=60,
               what="the outline to list the other document's headings")
    click_button(app, "Edit")
    xdotool("type", "--delay", "60", "Typed at once. ")
    wait_until(lambda: with_keyboard(app, WEB_VIEWS), timeout=60, what="the rich-text editor of the other document to take the keyboard")
    wait_until(lambda: "Typed at once" in file_text(other), timeout=60,
               what="the typing before the rich-text editor was ready to reach the file: " + repr(file_text(other)[:60]))
    check(file_text(other).startswith("# Typed at once. Crane\n"),
          "every key typed before the rich-text editor was ready went in, in order: " + repr(file_text(other)[:60]))

    # The outline follows the rich-text edits as they come: a heading made in Edit is listed.
    key("ctrl+End")
    key("Return")
    xdotool("type", "--delay", "60", "Egret")
    wait_until(lambda: file_text(other).endswith("\n\nEgret\n"), timeout=60, what="the new paragraph to reach the file")
    key("ctrl+alt+2")
    wait_until(lambda: file_text(other).endswith("\n\n## Egret\n"), timeout=60, what="the new heading to reach the file")
    wait_until(lambda: on_screen(app, "Egret, heading level 2", least=5), timeout=60,
               what="the outline to list the heading made in the rich-text editor")
    shot(journey, "rich-outline")

    # Edited as markdown: Edit shows the source, which takes the keyboard, and its own find bar
    # gives it back on Escape.
    app.stop()
    start_settings(editor_style="markdown")
    app = journey.start_app()
    app.wait_until_ready()
    wait_until(app.frames, what="the window")
    app.dismiss_splash()
    check(journey.run_program(path) == 0, "the file was handed to the running window again")
    app.wait_for_frame(TITLE)
    click_button(app, "Read")
    wait_for_reader_drawn(app)
    click_button(app, "Edit")
    wait_until(lambda: with_keyboard(app, SOURCE_EDITOR), timeout=60, what="the source editor to take the keyboard in Edit")
    type_into_file(path, "Source typed. ", "the typing in the source editor to reach the file")
    find_and_escape(app, "Find", "of the source editor")
    wait_until(lambda: with_keyboard(app, SOURCE_EDITOR), what="the source editor to have the keyboard after Escape")
    type_into_file(path, "Source after find. ", "the typing after Escape in the source editor to reach the file")
    # Edit › Find › Find… does what Ctrl+F does: the field has the keyboard once the menu has closed,
    # the query goes into it and not the text, and Escape gives the keyboard back to the text.
    before_menu = file_text(path)
    app.choose_menu("Edit", "Find", "Find\u2026", frame=app.frame(TITLE))
    wait_until(lambda: with_keyboard(app, "Find", least=1), what="Find… from the menu to give the source editor's find field the keyboard")
    xdotool("type", "--delay", "60", "heron")
    wait_until(lambda: text_shown(with_keyboard(app, "Find", least=1)) == "heron", what="the query typed after Find… to go into the field")
    # The bar counts the matches and selects one as the query is typed; the arrows step.
    counted = wait_until(lambda: next((node.name for node in find_all(app.accessible(), lambda node: role(node) == "label"
                                       and re.fullmatch(r"\d+ of \d+", node.name or "") and has_room(node, 1))), None),
                         what="the source editor's find bar to count the matches")
    source = with_keyboard(app, SOURCE_EDITOR, least=1) or find_all(app.accessible(), lambda node: node.name == SOURCE_EDITOR
                                                                       and has_room(node))[0]
    wait_until(lambda: selected_text(source).lower() == "heron", what="the typed query to select a match in the text")
    next_match = app.find(lambda node: role(node) == "push button" and node.name == "Next match" and has_room(node, 1),
                          "the source find bar's next-match button")
    do_action(next_match, "click")
    wait_until(lambda: find_all(app.accessible(), lambda node: role(node) == "label" and re.fullmatch(r"\d+ of \d+", node.name or "")
                                and node.name != counted and has_room(node, 1)),
               what=f"the next-match button to step on from '{counted}'")
    shot(journey, "source-find")
    key("Escape")
    wait_until(lambda: with_keyboard(app, SOURCE_EDITOR), what="Escape in the field opened from the menu to give the keyboard back to the text")
    check(file_text(path) == before_menu, "the query typed after Find… left the text as it was: " + repr(file_text(path)[:80]))

    # Opened again, the source editor's field holds the last query selected: typing replaces it.
    key("ctrl+f")
    field = wait_until(lambda: with_keyboard(app, "Find", least=1), what="Ctrl+F to give the source editor's find field the keyboard again")
    wait_until(lambda: text_shown(field) == "heron", what="the reopened field to hold the last query")
    xdotool("type", "--delay", "60", "crane")
    wait_until(lambda: text_shown(field) == "crane", what="the typing to replace the last query in the source editor's field")
    key("Escape")
    wait_until(lambda: with_keyboard(app, SOURCE_EDITOR), what="Escape to give the keyboard back to the source editor")
    check(file_text(path) == before_menu, "the query typed again left the text as it was: " + repr(file_text(path)[:80]))
    shot(journey, "source")
    check(app.is_running(), "the application keeps running")
