"""With autosave off, choosing another document, or going back to the list, while the shown one has
unsaved edits asks first: Cancel keeps the document and its typing on screen, Save writes it and
goes on, Discard goes on and leaves the file as it was."""

import os

from ostrel_e2e import Journey, check, do_action, file_text, screenshot, type_text, wait_until

from pane_steps import (button, choose_mode, click_into, label, on_screen, open_from_list, select_recent, source_editor,
                        start_settings, start_with_folder, text_of)

HERON = "# Heron\n\nThe heron waits.\n"
WREN = "# Wren\n\nSmall and loud.\n"
PROMPT = "\u201cheron.md\u201d contains unsaved changes. Changes which are not saved will be permanently lost."


def edit_heron(app, words):
    """Types `words` at the end of heron.md's text in the source editor of Split; gives the editor."""
    choose_mode(app, "Split")
    editor = source_editor(app)
    wait_until(lambda: text_of(editor).startswith("# Heron"), what="the editor to hold heron.md")
    click_into(editor)
    type_text(words)
    wait_until(lambda: words in text_of(editor), what="the typing in the editor")
    return editor


def ask_by_choosing_wren(app):
    select_recent(app, "wren.md", until=lambda: on_screen(app, PROMPT, least=1))
    label(app, PROMPT, timeout=30)


def answer(app, name):
    do_action(button(app, name), "click")
    wait_until(lambda: not on_screen(app, PROMPT, least=1), what="the prompt to go")


with Journey("pane-unsaved-prompt") as journey:
    start_settings(files_autosave=False)
    app, folder = start_with_folder(journey, "Birds", {"heron.md": HERON, "wren.md": WREN})
    heron = os.path.join(folder, "heron.md")
    # Both opened once, so that Recents lists them.
    open_from_list(app, "wren.md")
    do_action(button(app, "Back"), "click")
    open_from_list(app, "heron.md")

    # Cancel: the document stays, with what was typed.
    editor = edit_heron(app, " It has waited all day.")
    ask_by_choosing_wren(app)
    for name in ("Save", "Discard", "Cancel"):
        button(app, name)
    screenshot(os.path.join(journey.artifacts, "pane-unsaved-prompt-asked.png"))
    answer(app, "Cancel")
    check(app.frame_titles() == ["heron.md"], f"the window still shows heron.md: {app.frame_titles()}")
    typed = text_of(source_editor(app))
    check("It has waited all day." in typed, f"the typing is kept: {typed!r}")
    check(file_text(heron) == HERON, "nothing was written")
    screenshot(os.path.join(journey.artifacts, "pane-unsaved-prompt-cancelled.png"))

    # Back to the list asks too, and Cancel stays with the document.
    do_action(button(app, "Back"), "click")
    label(app, PROMPT, timeout=30)
    answer(app, "Cancel")
    app.wait_for_frame("heron.md")
    wait_until(lambda: text_of(source_editor(app)) == typed, what="the typing still in the editor")
    check(file_text(heron) == HERON, "nothing was written")

    # Save: the file gets the typing, then the other document shows.
    ask_by_choosing_wren(app)
    answer(app, "Save")
    app.wait_for_frame("wren.md")
    wait_until(lambda: file_text(heron) == typed, what=f"the typing on disk: {file_text(heron)!r}")

    # Discard: the other document shows and the file keeps what it had.
    select_recent(app, "heron.md", until=lambda: app.frame_titles() == ["heron.md"])
    edit_heron(app, " Then it flew off.")
    ask_by_choosing_wren(app)
    answer(app, "Discard")
    app.wait_for_frame("wren.md")
    check(file_text(heron) == typed, f"the second typing was not written: {file_text(heron)!r}")
    select_recent(app, "heron.md", until=lambda: app.frame_titles() == ["heron.md"])
    editor = source_editor(app)
    wait_until(lambda: text_of(editor) == typed, what="heron.md to show the saved text again")
    check(app.is_running(), "the application keeps running")
