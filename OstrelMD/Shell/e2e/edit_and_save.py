"""A markdown file opened in the window is edited and saved: Split shows the reader beside the
source editor and the reader follows the typing; Format > Bold makes the selected words bold;
Edit shows the editor alone, where Format > Link asks for the address and inserts the link;
Ctrl+S and File > Save write the text to the file on disk. Bold with nothing selected is an undo
step of its own, and Edit > Undo and Redo chosen from the menu bar act on the source editor; in the
rich-text editor a heading made right after typing is an undo step of its own. The format bar stands above the editor
and covers no text; where it is too narrow, its overflow menu holds exactly the tools it does not
show, each named once and each acting, and Escape closes the menu. No node of the window, its
menu open, is named after a toolkit class."""

import os

import pyatspi

from ostrel_e2e import (READER, RICH_TEXT_EDITOR, Journey, again_until, check, check_no_toolkit_names,
                        check_no_toolkit_names_with_menu, click, do_action, extents, file_text, find_all,
                        has_room, ink, key, press, resize_window, role, says_twice, screenshot, type_text, wait_until)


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


# The format bar's tools, in their order: the last are the first to leave the bar for its menu.
TOOLS = ("Bold", "Italic", "Strikethrough", "Code", "Link", "Image", "Bulleted List", "Numbered List", "Task List",
         "Quote", "Code Block", "Table", "Divider", "Outdent", "Indent")
STYLE = "Style"
MORE = "More Formatting"


def showing(node):
    """Whether a control shows now: a hidden control's node may keep its place."""
    try:
        return has_room(node, 1) and node.getState().contains(pyatspi.STATE_VISIBLE)
    except Exception:
        return False


def bar_row(app):
    """The top and bottom of the format bar's row, as its Style menu stands; None while it does not show."""
    styles = [extents(node) for node in find_all(app.accessible(), lambda node: role(node) in ("push button", "toggle button")
                                                 and node.name == STYLE) if showing(node)]
    return (min(box[1] for box in styles), max(box[1] + box[3] for box in styles)) if styles else None


def bar_controls(app):
    """The format bar's controls that show, by name: the Style menu, the tools that stand in the
    bar and the overflow menu's button, on the bar's row; none of the overflow menu's items."""
    row = bar_row(app)
    if row is None:
        return {}
    names = set(TOOLS) | {STYLE, MORE}
    found = find_all(app.accessible(), lambda node: role(node) in ("push button", "toggle button") and node.name in names)
    return {node.name: node for node in found
            if showing(node) and row[0] <= extents(node)[1] + extents(node)[3] // 2 <= row[1]}


def overlaps(box, other):
    x, y, width, height = box
    other_x, other_y, other_width, other_height = other
    return x < other_x + other_width and other_x < x + width and y < other_y + other_height and other_y < y + height


def check_format_bar(app, editor, what, others=()):
    """The format bar stands above the editor within its column, over none of its text nor that
    of the reader beside it, and every tool is in the bar or, when the bar is too narrow, in its
    overflow menu. Gives the bar's controls that show."""
    wait_until(lambda: STYLE in bar_controls(app), what=f"the format bar in {what}")
    controls = bar_controls(app)
    left, top, width, _ = editor
    for name, node in controls.items():
        box = extents(node)
        check(box[1] + box[3] <= top + 1, f"the format bar's {name} (to {box[1] + box[3]}) stands above the editor "
                                          f"(from {top}) in {what}")
        check(left - 1 <= box[0] and box[0] + box[2] <= left + width + 1,
              f"the format bar's {name} ({box}) stands within the editor's column ({editor}) in {what}")
        for other in others:
            check(not overlaps(box, other), f"the format bar's {name} ({box}) covers none of {other} in {what}")
    cut = [name for name in TOOLS if name not in controls]
    check(not cut or MORE in controls, f"{cut} are neither in the bar nor in an overflow menu in {what}")
    return controls


def open_overflow(app, what):
    """Opens the format bar's overflow menu; gives its items that show, in their order."""
    press(bar_controls(app)[MORE])
    return wait_until(lambda: overflow_items(app), what=f"the format bar's overflow menu to open in {what}")


def overflow_items(app):
    """The overflow menu's items that show, top to bottom: tools' buttons below the bar's row (the
    menu's first item may reach up beside the button that opens it)."""
    row = bar_row(app)
    if row is None:
        return []
    items = [node for node in find_all(app.accessible(), lambda node: role(node) == "push button"
                                       and (node.name in TOOLS or says_twice(node.name)))
             if showing(node) and extents(node)[1] + extents(node)[3] // 2 > row[1]]
    return sorted(items, key=lambda node: extents(node)[1])


def check_overflow(app, editor, reader, what):
    """At a width where the bar is too narrow for its tools, the overflow menu holds exactly the
    tools the bar does not show, in their order, each named once; each of them acts on the source;
    Escape closes the menu, as a click outside it does."""
    controls = check_format_bar(app, extents(editor), what, others=(extents(reader),))
    hidden = [name for name in TOOLS if name not in controls]
    check(MORE in controls and hidden, f"some tools leave the bar for its overflow menu in {what}: "
                                       f"{sorted(controls)}")
    items = open_overflow(app, what)
    check_no_toolkit_names(app.accessible(), f"the window with the format bar's overflow menu open in {what}")
    names = [node.name for node in items]
    check(names == hidden, f"the overflow menu holds the tools the bar does not show in {what}: {names}, not {hidden}")
    # Escape closes it and leaves the bar as it was.
    key("Escape")
    wait_until(lambda: not overflow_items(app), what=f"Escape to close the overflow menu in {what}")
    check(sorted(bar_controls(app)) == sorted(controls), f"the bar shows what it showed before in {what}")
    # From the last, with the caret at the end of the text: Indent comes before Outdent, which
    # takes its indent back, and every tool changes what the one before left.
    for name in reversed(hidden):
        before = text_of(editor)
        click_into(extents(editor))
        item = next((node for node in open_overflow(app, what) if node.name == name), None)
        check(item is not None, f"the overflow menu holds {name} in {what}")
        press(item)
        wait_until(lambda: not overflow_items(app), what=f"the overflow menu to close after {name} in {what}")
        wait_until(lambda: text_of(editor) != before, what=f"{name} from the overflow menu to change the source in {what}")
    # The tool chosen from the menu gives the keyboard back to the source, as a bar button does:
    # what is typed next goes into it, and Edit › Undo takes that back.
    wait_until(lambda: editor.getState().contains(pyatspi.STATE_FOCUSED),
               what=f"the source to have the keyboard after a tool from the overflow menu in {what}")
    key("ctrl+End")
    before = text_of(editor)
    type_text("Y")
    wait_until(lambda: text_of(editor) == before + "Y",
               what=f"typing after a tool from the overflow menu to reach the source in {what}")
    app.choose_menu("Edit", "Undo")
    wait_until(lambda: text_of(editor) == before,
               what=f"Edit › Undo after a tool from the overflow menu to take the typing back in {what}")
    # Escape closes it again once a tool was chosen from it.
    open_overflow(app, what)
    key("Escape")
    wait_until(lambda: not overflow_items(app), what=f"Escape to close the overflow menu opened again in {what}")
    # A click outside it, on the window's title, closes it.
    open_overflow(app, what)
    x, y, width, _ = extents(app.frame("notes.md"))
    again_until(lambda: click(x + width // 2, y + 25), lambda: not overflow_items(app),
                f"a click outside to close the overflow menu in {what}")


def text_of(editor):
    text = editor.queryText()
    return text.getText(0, text.characterCount)


def click_into(box):
    x, y, width, height = box
    click(x + width // 2, y + height // 2)
    key("ctrl+End")


with Journey("shell-edit-and-save") as journey:
    app = journey.start_app_ready()
    path = journey.file("notes.md", "# Notes\n\nThe heron waits by the water.\n")
    check(journey.run_program(path) == 0, "the file was handed to the running window")
    app.wait_for_frame("notes.md")
    reader = wait_until(lambda: on_screen(app, READER), what="the reader")[0]
    whole = extents(reader)

    # Split: the reader and the source editor side by side, in halves of the pane.
    do_action(mode_button(app, "Split"), "click")
    editor = extents(wait_until(lambda: on_screen(app, "Markdown source"), what="the source editor")[0])
    half = wait_until(lambda: [extents(node) for node in on_screen(app, READER) if extents(node)[0] > editor[0]],
                      what="the reader beside the editor")[0]
    # The outline column may come or go with the mode, so the halves are compared with each other.
    check(abs(editor[2] - half[2]) < 8 and half[0] >= editor[0] + editor[2] - 8,
          f"the editor ({editor[2]} wide at {editor[0]}) and the reader ({half[2]} wide at {half[0]}) share the pane")
    wait_until(lambda: ink(half) > 0, what="the reader to show the document")
    check_format_bar(app, editor, "Split", others=(half,))
    before = ink(half)
    click_into(editor)
    type_lines("", "## Kingfisher", "", "A kingfisher flashed past the reeds.")
    wait_until(lambda: ink(half) > before * 1.3, what=f"the reader to show the new lines (ink {before} before)")
    screenshot(os.path.join(journey.artifacts, "shell-edit-and-save-split.png"))
    key("ctrl+s")
    wait_until(lambda: "A kingfisher flashed past the reeds." in file_text(path), what="the saved text on disk")
    check(file_text(path) == "# Notes\n\nThe heron waits by the water.\n\n## Kingfisher\n\nA kingfisher flashed past the reeds.\n",
          f"the file holds what was typed: {file_text(path)!r}")

    # Nothing a screen reader finds in the window, the reader and the source editor beside each other,
    # is named after a toolkit class, nor with a menu of the menu bar open.
    check_no_toolkit_names_with_menu(app, app.frame("notes.md"), "Format", "Bold")

    # The Format menu acts on the selection in the source editor.
    click_into(editor)
    type_lines("")
    type_text("Swift")
    key("shift+Home")
    app.choose_menu("Format", "Bold")
    key("ctrl+s")
    wait_until(lambda: "**Swift**" in file_text(path), what="the bold word on disk")

    # Bold with nothing selected is an undo step of its own: Ctrl+Z takes the marks, not the
    # typing before them. Edit > Undo and Redo from the menu bar act on the source editor's typing.
    source = wait_until(lambda: on_screen(app, "Markdown source"), what="the source editor")[0]
    key("End")
    type_text(" Tern")
    wait_until(lambda: text_of(source).endswith("**Swift** Tern"), what="the word typed after the bold one")
    app.choose_menu("Format", "Bold")
    wait_until(lambda: text_of(source).endswith(" Tern****"), what="the bold marks put in at the caret")
    key("ctrl+z")
    wait_until(lambda: text_of(source).endswith("**Swift** Tern"), what="Ctrl+Z to take the marks alone")
    app.choose_menu("Edit", "Undo")
    wait_until(lambda: text_of(source).endswith("**Swift**"), what="Edit > Undo to take the typed word")
    app.choose_menu("Edit", "Redo")
    wait_until(lambda: text_of(source).endswith("**Swift** Tern"), what="Edit > Redo to give the word back")

    # Edit: the editor alone takes the pane; File > Save writes what was typed there.
    do_action(mode_button(app, "Edit"), "click")
    alone = wait_until(lambda: [extents(node) for node in on_screen(app, RICH_TEXT_EDITOR) + on_screen(app, "Markdown source")
                                if extents(node)[2] > whole[2] * 0.8], what="the editor to take the whole pane")[0]
    check_format_bar(app, alone, "Edit")
    click_into(alone)
    type_lines("", "Then it was gone.")
    app.choose_menu("File", "Save")
    wait_until(lambda: "Then it was gone." in file_text(path), what="the second edit on disk")
    # Edit > Undo and Redo from the menu bar act on the editor here too.
    app.choose_menu("Edit", "Undo")
    app.choose_menu("File", "Save")
    wait_until(lambda: "Then it was gone." not in file_text(path), what="Edit > Undo to take the line back, on disk")
    app.choose_menu("Edit", "Redo")
    app.choose_menu("File", "Save")
    wait_until(lambda: "Then it was gone." in file_text(path), what="Edit > Redo to give the line back, on disk")
    # A heading made right after the typing, within the editor's grouping delay, is an undo step of
    # its own: the first Ctrl+Z takes the heading alone, the second the word typed before it.
    click_into(alone)
    type_lines("")
    type_text("Egret")
    # Saved again until the file holds it, as a person looks and saves again (a save and the
    # heading's command wait in the page for the keys typed before them). Then at once the
    # heading, mostly within the delay.
    save = lambda: key("ctrl+s")
    again_until(save, lambda: "\nEgret\n" in file_text(path), what="the word typed, on disk")
    key("ctrl+alt+2")
    again_until(save, lambda: "\n## Egret\n" in file_text(path), what="the word typed made a heading, on disk")
    key("ctrl+z")
    again_until(save, lambda: "\nEgret\n" in file_text(path) and "## Egret" not in file_text(path),
                what="Ctrl+Z to take the heading alone, the word kept, on disk")
    key("ctrl+z")
    again_until(save, lambda: "Egret" not in file_text(path), what="a second Ctrl+Z to take the word typed, on disk")
    # Edit › Undo from the menu goes on through the page's own steps as Ctrl+Z does, though the
    # browser's list holds only the typing: a letter typed, made bold and italic from the bar, is
    # taken back a step at a time to nothing.
    click_into(alone)
    type_lines("")
    type_text("K")
    again_until(save, lambda: "\nK\n" in file_text(path), what="the letter typed, on disk")
    typed = file_text(path)
    key("shift+Home")
    press(bar_controls(app)["Bold"])
    again_until(save, lambda: "\n**K**\n" in file_text(path), what="the letter made bold from the bar, on disk")
    bold = file_text(path)
    press(bar_controls(app)["Italic"])
    again_until(save, lambda: file_text(path) != bold, what="the bold letter made italic from the bar, on disk")
    for undone, left in (("the italic", bold), ("the bold", typed)):
        app.choose_menu("Edit", "Undo")
        again_until(save, lambda: file_text(path) == left, what=f"Edit › Undo to take {undone}, on disk")
    app.choose_menu("Edit", "Undo")
    again_until(save, lambda: "\nK\n" not in file_text(path), what="Edit › Undo to take the letter typed, on disk")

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

    # Split in a window too narrow for the bar's tools: the overflow menu holds the others, each
    # acting on the source. The last line is indented, so that Outdent has something to take.
    resize_window("notes.md", 1200, 800)
    do_action(mode_button(app, "Split"), "click")
    source = wait_until(lambda: on_screen(app, "Markdown source"), what="the source editor")[0]
    click_into(extents(source))
    type_lines("")
    type_text("    Herons")
    wait_until(lambda: text_of(source).endswith("    Herons"), what="the indented line typed")
    reader = wait_until(lambda: [node for node in on_screen(app, READER) if extents(node)[0] > extents(source)[0]],
                        what="the reader beside the editor")[0]
    try:
        check_overflow(app, source, reader, "Split")
    finally:
        screenshot(os.path.join(journey.artifacts, "shell-edit-and-save-overflow.png"))
    check(app.is_running(), "the application keeps running")
