"""A markdown file opened in the window is edited and saved: Split shows the reader beside the
source editor and the reader follows the typing, and the format bar's overflow menu names each of
its tools once; Format > Bold makes the selected words bold;
Edit shows the editor alone, where Format > Link asks for the address and inserts the link;
Ctrl+S and File > Save write the text to the file on disk."""

import os

import pyatspi

from ostrel_e2e import (Journey, again_until, check, click, do_action, extents, file_text, find_all, has_room, ink, key, press, role,
                        screenshot, type_text, wait_until)


def mode_button(app, name):
    return app.find(lambda node: role(node) == "push button" and node.name == name and has_room(node),
                    f"the toolbar's {name} button")


def on_screen(app, name, least=100):
    """The widgets of this accessible name that take room on the screen now."""
    return [node for node in find_all(app.accessible(), lambda node: node.name == name) if has_room(node, least)]


def type_lines(*lines):
    """Types each line and ends it with Return, pressed as a key: a line feed typed as text is not
    the Return key on every keyboard map."""
    for line in lines:
        if line:
            type_text(line)
        key("Return")


def check_format_bar(app, editor, what):
    """The format bar stands above the editor, over none of its text, and every tool is in the bar
    within the window or, when the bar is too narrow, in its overflow menu."""
    bold = wait_until(lambda: on_screen(app, "Bold", least=1), what=f"the format bar in {what}")[0]
    _, top, _, height = extents(bold)
    check(top + height <= editor[1] + 1, f"the format bar (to {top + height}) stands above the editor (from {editor[1]}) in {what}")
    window = extents(app.frame("notes.md"))
    cut = [name for name in ("Outdent", "Indent") if not any(extents(node)[0] + extents(node)[2] <= window[0] + window[2]
                                                             for node in on_screen(app, name, least=1))]
    check(not cut or on_screen(app, "More Formatting", least=1),
          f"{cut} are neither in the bar within the window nor in an overflow menu in {what}")


def says_twice(name):
    """Whether a name is one phrase said twice ("Indent Indent")."""
    words = (name or "").split()
    half = len(words) // 2
    return half > 0 and len(words) % 2 == 0 and words[:half] == words[half:]


def check_overflow_names(app, what):
    """The overflow menu's tools are each named once for a screen reader, as the bar's own are."""
    more = wait_until(lambda: on_screen(app, "More Formatting", least=1), what=f"the format bar's overflow menu in {what}")[0]
    press(more)
    # The last tools are the first to leave the bar: Indent is in the menu.
    item = wait_until(lambda: [node for node in find_all(app.accessible(), lambda node: role(node) == "push button"
                                                        and (node.name or "").startswith("Indent"))
                               if has_room(node)], what=f"the overflow menu's Indent in {what}")[0]
    twice = [node.name for node in find_all(app.accessible(), lambda node: role(node) == "push button"
                                             and says_twice(node.name)) if has_room(node)]
    check(item.name == "Indent" and not twice, f"the overflow menu's tools are named once in {what}: "
          f"{item.name!r}, {twice}")
    # A click outside it, on the window's title, closes it.
    x, y, width, _ = extents(app.frame("notes.md"))
    # A closed popover keeps its extents: the menu's items stop showing.
    again_until(lambda: click(x + width // 2, y + 25), lambda: not item.getState().contains(pyatspi.STATE_SHOWING),
                f"the overflow menu to close in {what}")


def click_into(box):
    x, y, width, height = box
    click(x + width // 2, y + height // 2)
    key("ctrl+End")


with Journey("shell-edit-and-save") as journey:
    app = journey.start_app_ready()
    path = journey.file("notes.md", "# Notes\n\nThe heron waits by the water.\n")
    check(journey.run_program(path) == 0, "the file was handed to the running window")
    app.wait_for_frame("notes.md")
    reader = wait_until(lambda: on_screen(app, "WebKitWebView"), what="the reader")[0]
    whole = extents(reader)

    # Split: the reader and the source editor side by side, in halves of the pane.
    do_action(mode_button(app, "Split"), "click")
    editor = extents(wait_until(lambda: on_screen(app, "Markdown source"), what="the source editor")[0])
    half = wait_until(lambda: [extents(node) for node in on_screen(app, "WebKitWebView") if extents(node)[0] > editor[0]],
                      what="the reader beside the editor")[0]
    # The outline column may come or go with the mode, so the halves are compared with each other.
    check(abs(editor[2] - half[2]) < 8 and half[0] >= editor[0] + editor[2] - 8,
          f"the editor ({editor[2]} wide at {editor[0]}) and the reader ({half[2]} wide at {half[0]}) share the pane")
    wait_until(lambda: ink(half) > 0, what="the reader to show the document")
    check_format_bar(app, editor, "Split")
    check_overflow_names(app, "Split")
    before = ink(half)
    click_into(editor)
    type_lines("", "## Kingfisher", "", "A kingfisher flashed past the reeds.")
    wait_until(lambda: ink(half) > before * 1.3, what=f"the reader to show the new lines (ink {before} before)")
    screenshot(os.path.join(journey.artifacts, "shell-edit-and-save-split.png"))
    key("ctrl+s")
    wait_until(lambda: "A kingfisher flashed past the reeds." in file_text(path), what="the saved text on disk")
    check(file_text(path) == "# Notes\n\nThe heron waits by the water.\n\n## Kingfisher\n\nA kingfisher flashed past the reeds.\n",
          f"the file holds what was typed: {file_text(path)!r}")

    # The Format menu acts on the selection in the source editor.
    click_into(editor)
    type_lines("")
    type_text("Swift")
    key("shift+Home")
    app.choose_menu("Format", "Bold")
    key("ctrl+s")
    wait_until(lambda: "**Swift**" in file_text(path), what="the bold word on disk")

    # Edit: the editor alone takes the pane; File > Save writes what was typed there.
    do_action(mode_button(app, "Edit"), "click")
    alone = wait_until(lambda: [extents(node) for node in on_screen(app, "WebKitWebView") + on_screen(app, "Markdown source")
                                if extents(node)[2] > whole[2] * 0.8], what="the editor to take the whole pane")[0]
    check_format_bar(app, alone, "Edit")
    click_into(alone)
    type_lines("", "Then it was gone.")
    app.choose_menu("File", "Save")
    wait_until(lambda: "Then it was gone." in file_text(path), what="the second edit on disk")

    # Format > Link asks for the address, then the link goes in where the typing was. One click on
    # the title opens the menu, though the File menu before it was chosen from without a click in it.
    type_lines("")
    app.choose_menu("Format", "Link", once=True)
    address = app.find(lambda node: role(node) == "text" and node.name == "Address", "the link prompt's address field")
    check(address.queryEditableText().setTextContents("https://example.org/heron"), "the address was typed")
    shown = app.find(lambda node: role(node) == "text" and node.name == "Text to show", "the link prompt's text field")
    check(shown.queryEditableText().setTextContents("the heron"), "the link text was typed")
    screenshot(os.path.join(journey.artifacts, "shell-edit-and-save-link.png"))
    button = app.find(lambda node: role(node) in ("push button", "button") and node.name in ("Insert", "Insert Insert"),
                      "the link prompt's Insert button")
    do_action(button, "click")
    app.choose_menu("File", "Save")
    wait_until(lambda: "[the heron](https://example.org/heron)" in file_text(path), what="the link on disk")
    screenshot(os.path.join(journey.artifacts, "shell-edit-and-save-edit.png"))
    text = file_text(path)
    check("A kingfisher flashed past the reeds." in text, f"the first edit stays: {text!r}")
    check(app.is_running(), "the application keeps running")
