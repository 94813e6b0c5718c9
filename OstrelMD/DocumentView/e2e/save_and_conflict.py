"""A document edited in the pane with autosave off: what is typed in the source editor goes to disk
with Ctrl+S and the history lists that save; what is typed in the rich-text editor shows as markdown
once Split brings the source editor back, the rest of the file untouched. The file then changes on
disk while it is being edited: the banner offers the choices, Keep Mine writes the editor's text,
and on a second clash the review sheet shows both sides and Take Theirs brings the disk's text in."""

import os

from ostrel_e2e import (Journey, check, do_action, extents, file_text, find_all, ink, key, role, screenshot, type_text, wait_until,
                        window_on_screen)

from pane_steps import RICH_TEXT_EDITOR, button, choose_mode, click_into, label, on_screen, reader_box, source_editor, start_settings, text_of

ORIGINAL = "# Heron\n\nThe heron waits by the water.\n\n- reeds\n- mud\n\n| Bird | Seen |\n|---|---|\n| heron | twice |\n"
SAVED = ORIGINAL + "\nThe heron took a fish."
CONFLICT = "This file changed on disk while you were editing."
THEIRS = "# Heron\n\nWritten by another program.\n"


def write_elsewhere(path, text):
    # In place, as an editor that keeps the file's inode would.
    with open(path, "w") as handle:
        handle.write(text)


def choices_shown(app):
    """Whether the banner offers the conflict's choices; the banner's label keeps its last text
    while the banner is folded away, its buttons go."""
    return bool(find_all(app.accessible(), lambda node: role(node) in ("push button", "button")
                         and node.name in ("Keep Mine", "Keep Mine Keep Mine")))


def version_rows(app):
    return [node.name for node in find_all(app.accessible(), lambda node: role(node) == "list item"
                                            and (node.name or "").endswith((", Saved", ", Opened")))]


with Journey("pane-save-and-conflict") as journey:
    start_settings(files_autosave=False)
    app = journey.start_app_ready()
    path = journey.file("heron.md", ORIGINAL)
    check(journey.run_program(path) == 0, "the file was handed to the running window")
    window = app.wait_for_frame("heron.md")

    # The source editor: typing, then Ctrl+S.
    choose_mode(app, "Split")
    editor = source_editor(app)
    wait_until(lambda: text_of(editor) == ORIGINAL, what="the editor to hold the file's text")
    click_into(editor)
    key("Return")
    type_text("The heron took a fish.")
    wait_until(lambda: text_of(editor).endswith("took a fish."), what="the typing in the editor")
    check(file_text(path) == ORIGINAL, "nothing is written before the save with autosave off")
    key("ctrl+s")
    wait_until(lambda: file_text(path).rstrip("\n") == SAVED, what=f"the saved text on disk: {file_text(path)!r}")

    app.choose_menu("File", "Version History\u2026", frame=window)
    rows = wait_until(lambda: (lambda names: names if any(name.endswith(", Saved") for name in names) else None)(version_rows(app)),
                      what="the save in the version history")
    check(rows[0].endswith(", Saved") and rows[-1].endswith(", Opened"), f"the save is the newest version: {rows}")
    screenshot(os.path.join(journey.artifacts, "pane-save-and-conflict-history.png"))
    do_action(button(app, "Done"), "click")
    wait_until(lambda: not version_rows(app), what="the version history sheet to close")

    # The rich-text editor: its edit shows as markdown in the source editor of Split.
    saved = file_text(path)
    choose_mode(app, "Edit")
    rich = reader_box(app)
    # Below the editor's floating toolbar: the document's own text.
    text = (rich[0], rich[1] + 90, rich[2], rich[3] - 90)
    wait_until(lambda: ink(text) > 0, what="the rich-text editor to show the document")
    click_into(on_screen(app, RICH_TEXT_EDITOR)[0])
    key("Return")
    type_text("Written as rich text.")
    # Split at once: keys still on their way to the page when it switches must not be lost.
    screenshot(os.path.join(journey.artifacts, "pane-save-and-conflict-rich.png"))
    choose_mode(app, "Split")
    editor = source_editor(app)
    wait_until(lambda: "Written as rich text." in text_of(editor), what="the rich-text edit in the markdown")
    markdown = text_of(editor)
    check(markdown.startswith(saved.rstrip("\n")) and markdown.rstrip("\n").endswith("\n\nWritten as rich text."),
          f"the edit is a paragraph of its own and the rest of the text is as it was: {markdown!r}")
    key("ctrl+s")
    wait_until(lambda: "Written as rich text." in file_text(path), what="the rich-text edit on disk")

    # A change on disk under unsaved typing: the banner's choices, then Keep Mine.
    click_into(editor)
    type_text("Mine, not saved yet.")
    wait_until(lambda: text_of(editor).rstrip("\n").endswith("Mine, not saved yet."), what="the typing in the editor")
    mine = text_of(editor)
    write_elsewhere(path, THEIRS)
    wait_until(lambda: choices_shown(app), timeout=60, what="the conflict banner")
    label(app, CONFLICT)
    for name in ("Keep Mine", "Take Theirs", "Review"):
        button(app, name)
    screenshot(os.path.join(journey.artifacts, "pane-save-and-conflict-banner.png"))
    do_action(button(app, "Keep Mine"), "click")
    wait_until(lambda: file_text(path) == mine, what=f"the editor's text on disk: {file_text(path)!r}")
    wait_until(lambda: not choices_shown(app), what="the conflict banner to go")
    check(text_of(editor) == mine, "the editor keeps its text")

    # A second clash, resolved in the review sheet: Take Theirs.
    click_into(editor)
    type_text("And more of mine.")
    wait_until(lambda: text_of(editor).rstrip("\n").endswith("And more of mine."), what="the second typing")
    preview = reader_box(app, right_of=extents(editor))
    mixed = ink(preview)
    write_elsewhere(path, THEIRS)
    wait_until(lambda: choices_shown(app), timeout=60, what="the conflict banner again")
    do_action(button(app, "Review"), "click")
    sheet = app.wait_for_frame("Review Changes")
    wait_until(lambda: find_all(sheet, lambda node: role(node) == "label" and "Written by another program." in (node.name or "")),
               what="the disk's text in the review sheet")
    check(find_all(sheet, lambda node: role(node) == "label" and "And more of mine." in (node.name or "")),
          "the sheet shows the editor's text beside the disk's")
    screenshot(os.path.join(journey.artifacts, "pane-save-and-conflict-review.png"))
    take = wait_until(lambda: next(iter(find_all(sheet, lambda node: role(node) in ("push button", "button")
                                                 and node.name == "Take Theirs")), None),
                      what="the sheet's Take Theirs button")
    do_action(take, "click")
    wait_until(lambda: not window_on_screen("Review Changes"), what="the review sheet to close")
    wait_until(lambda: text_of(source_editor(app)) == THEIRS, what="the disk's text in the editor")
    wait_until(lambda: not choices_shown(app), what="the conflict banner to go")
    check(file_text(path) == THEIRS, f"the file keeps the other program's text: {file_text(path)!r}")
    # The reader beside the editor shows the two short lines now, no longer the long text.
    wait_until(lambda: ink(preview) < mixed / 2, what=f"the reader to show the disk's text (ink {mixed} before)")
    screenshot(os.path.join(journey.artifacts, "pane-save-and-conflict-resolved.png"))
    check(app.is_running(), "the application keeps running")
