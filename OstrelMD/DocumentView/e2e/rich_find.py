"""The rich-text editor keeps a person's typing where the person put it. A click in the blank page
below a short document's text puts the caret at the end of the text. Find opened again holds the
last query selected, so that typing replaces it; a query that matches nothing, closed with Escape,
leaves the caret where the search began, not at an earlier query's match. Bold, italic and
strikethrough turned on with nothing selected, by shortcut, from the Format menu and from the
format bar, go on the word typed next, and off again mid-word; a toggle pressed right after a
letter comes after it; Ctrl+Z takes the word typed after a toggle alone."""

import os

from ostrel_e2e import (Journey, check, click, file_text, find_all, has_room, key, role, screenshot, settled_extents,
                        text_shown, wait_for_reader_drawn, wait_until, xdotool)
from pane_steps import WEB_VIEWS, centre_click, new_paragraph, with_keyboard

TITLE = "pins.md"
MARKDOWN = "# Pins\n\nalpha needle one.\n\nbeta needle two.\n\ngamma needle three.\n"
FIELD = "Find in document"


def shot(journey, name):
    screenshot(os.path.join(journey.artifacts, f"document-view-rich-find-{name}.png"))


def status(app, text):
    return lambda: find_all(app.accessible(), lambda node: role(node) == "label" and node.name == text and has_room(node, 1))


def typed(path, words, expected, what):
    xdotool("type", "--delay", "60", words)
    wait_until(lambda: expected in file_text(path), timeout=60, what=f"{what}: {file_text(path)!r}")


def line_settled(path, word):
    """The saved line that holds `word` (marks aside) once it holds all of it, as typed."""
    def line():
        for text in file_text(path).splitlines():
            if text.replace("*", "").replace("~", "") == word:
                return text
        return None
    return wait_until(line, timeout=60, what=f"the line {word!r} saved: {file_text(path)!r}")


def close_bar(app):
    key("Escape")
    wait_until(lambda: not find_all(app.accessible(), lambda node: node.name == FIELD and has_room(node)),
               what="Escape to close the find bar")
    wait_until(lambda: with_keyboard(app, WEB_VIEWS), what="the rich-text editor to have the keyboard after Escape")


with Journey("document-view-rich-find") as journey:
    app = journey.start_app_ready()
    path = journey.file(TITLE, MARKDOWN)
    check(journey.run_program(path) == 0, "the file was handed to the running window")
    app.wait_for_frame(TITLE)
    reader_area = wait_for_reader_drawn(app)
    centre_click(app.find(lambda node: role(node) in ("push button", "toggle button") and node.name == "Edit"
                          and has_room(node), "the toolbar's Edit button"))
    editor = wait_until(lambda: with_keyboard(app, WEB_VIEWS, elsewhere_than=reader_area), timeout=60,
                        what="the rich-text editor to take the keyboard")

    # The blank page below the text: the caret goes to the end of the text, and the typing there.
    x, y, width, height = settled_extents(editor)
    click(x + width // 2, y + height - 40)
    typed(path, "Z", "three.Z\n", "the typing after a click below the text to go in at its end")
    shot(journey, "below-text")

    # A search, closed: the match stays selected, and the typing replaces it.
    key("ctrl+f")
    wait_until(lambda: with_keyboard(app, FIELD, least=1), what="Ctrl+F to give the find field the keyboard")
    xdotool("type", "--delay", "60", "needle")
    wait_until(status(app, "1 of 3"), what="the status '1 of 3'")
    close_bar(app)
    typed(path, "U", "alpha U one.", "the typing after Escape to replace the match")

    # Opened again, the bar searches the last query, which stands selected: typing replaces it.
    key("ctrl+f")
    field = wait_until(lambda: with_keyboard(app, FIELD, least=1), what="Ctrl+F to give the find field the keyboard again")
    wait_until(status(app, "1 of 2"), what="the status '1 of 2' for the last query searched again")
    xdotool("type", "--delay", "60", "qqqq")
    wait_until(lambda: text_shown(field) == "qqqq", what=f"the typing to replace the last query: {text_shown(field)!r}")
    wait_until(status(app, "No matches"), what="the status 'No matches'")
    shot(journey, "no-matches")

    # Matching nothing, the search gives back the place it began from: the typing goes after "U",
    # not at the match the last query had found.
    close_bar(app)
    typed(path, "V", "alpha UV one.", "the typing after a search with no match to go where the caret was")
    check(file_text(path).endswith("beta needle two.\n\ngamma needle three.Z\n"),
          "the text after the caret is as it was: " + repr(file_text(path)))
    shot(journey, "typed-after-no-match")

    # With nothing selected, Ctrl+B pressed right after two letters: the letters stay plain and
    # the rest of the word is bold; Ctrl+B again, mid-word, turns it off. On a busy machine the
    # command once overtook the letters typed before it.
    new_paragraph(editor)
    xdotool("type", "--delay", "15", "Sw")
    key("ctrl+b")
    xdotool("type", "--delay", "15", "ift")
    key("ctrl+b")
    xdotool("type", "--delay", "15", "ly")
    line = line_settled(path, "Swiftly")
    check(line == "Sw**ift**ly", f"the toggles with nothing selected came between the letters typed: {line!r}")
    # The letters typed after each toggle are an undo step of their own: the first Ctrl+Z takes
    # "ly", the next "ift", and "Sw" typed before the first toggle stays.
    key("ctrl+z")
    wait_until(lambda: "\nSw**ift**\n" in file_text(path), timeout=60,
               what=f"Ctrl+Z to take the letters typed after the second toggle alone: {file_text(path)!r}")
    key("ctrl+z")
    wait_until(lambda: "\nSw\n" in file_text(path), timeout=60,
               what=f"Ctrl+Z to take the bold letters alone, the plain ones kept: {file_text(path)!r}")

    # Format › Italic and the format bar's Strikethrough, clicked, with nothing selected: the
    # word typed next carries it.
    new_paragraph(editor)
    app.choose_menu("Format", "Italic")
    wait_until(lambda: with_keyboard(app, WEB_VIEWS), what="the rich-text editor to have the keyboard after the menu")
    xdotool("type", "--delay", "15", "Egret")
    line = line_settled(path, "Egret")
    check(line == "*Egret*", f"the word typed after Format › Italic is italic: {line!r}")
    new_paragraph(editor)
    strike = app.find(lambda node: role(node) in ("push button", "toggle button") and node.name == "Strikethrough"
                      and has_room(node), "the format bar's Strikethrough")
    centre_click(strike)
    xdotool("type", "--delay", "15", "Heron")
    line = line_settled(path, "Heron")
    check(line == "~~Heron~~", f"the word typed after the bar's Strikethrough is struck through: {line!r}")
    shot(journey, "toggled")
    check(app.is_running(), "the application keeps running")
