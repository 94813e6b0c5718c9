"""Typing straight after turning to the rich-text editor. A person turns to Edit, clicks into the
page, presses Ctrl+End and types at once, while the page may still be waiting for its document:
every letter goes into the text, after its end, from Split, from Read, in a document first
opened in Edit, and in documents handed to the window from the command line while it is in Edit
(there a click below the text alone sends the caret to its end too); the file holds it after
Ctrl+S, and Split shows it."""

import os

from ostrel_e2e import (RICH_TEXT_EDITOR, Journey, check, click, extents, file_text, find_all, has_room, key, pointer_to,
                        screenshot, type_text, wait_until, xdotool)
from pane_steps import choose_mode, on_screen, open_from_list, source_editor, start_settings, start_with_folder, text_of

HERON = "# Heron\n\nThe heron waits.\n"
CRANE = "# Crane\n\nThe crane stands.\n"
STORK = "# Stork\n\nThe stork stands.\n"
EGRET = "# Egret\n\nThe egret wades.\n"


def status_says(app, state):
    return bool(find_all(app.accessible(), lambda node: (node.name or "").endswith(f" words, {state}") and has_room(node, 1)))


def type_at_once(app, journey, name, path, before, words, to_end=True, then_split=True, burst=False):
    """Turns to Edit and, without waiting for the page to show its text, clicks into it (below the
    text), goes to its end with Ctrl+End unless not `to_end`, and types `words`, with `burst` all in
    one run of keys as quick hands do; then checks the file after Ctrl+S, and (`then_split`) the
    text Split shows."""
    choose_mode(app, "Edit")
    page = wait_until(lambda: next(iter(on_screen(app, RICH_TEXT_EDITOR)), None), what="the rich-text editor on screen")
    x, y, width, height = extents(page)
    if burst:
        xdotool(*pointer_to(x + width // 2, y + height // 2), "click", "1", *(["key", "ctrl+End"] if to_end else []),
                "type", "--delay", "0", words)
    else:
        click(x + width // 2, y + height // 2)
        if to_end:
            key("ctrl+End")
        type_text(words)
    expected = before.rstrip("\n") + words + "\n"
    wait_until(lambda: status_says(app, "Edited"), what=f"the status to say Edited after typing in {name}")
    screenshot(os.path.join(journey.artifacts, f"rich-typing-at-once-{name}.png"))
    key("ctrl+s")
    wait_until(lambda: status_says(app, "Saved"), what=f"the status to say Saved for {name}")
    check(file_text(path) == expected, f"every letter typed at the end of {name} on disk: {file_text(path)!r}")
    if not then_split:
        return
    # The source editor beside the page shows what the page holds.
    choose_mode(app, "Split")
    wait_until(lambda: text_of(source_editor(app)) == expected, what=f"the source of {name} to show the typing at its end")


with Journey("rich-typing-at-once") as journey:
    start_settings(files_autosave=False)
    app, folder = start_with_folder(journey, "Birds", {"heron.md": HERON, "crane.md": CRANE, "stork.md": STORK, "egret.md": EGRET})
    heron = os.path.join(folder, "heron.md")
    crane = os.path.join(folder, "crane.md")

    # From Split.
    open_from_list(app, "heron.md")
    choose_mode(app, "Split")
    wait_until(lambda: text_of(source_editor(app)) == HERON, what="the source editor to hold heron.md")
    type_at_once(app, journey, "heron.md", heron, HERON, " It dreamt.")

    # From Read.
    choose_mode(app, "Read")
    type_at_once(app, journey, "heron.md-from-read", heron, file_text(heron), " Then it woke.")

    # A document first opened while the pane is in Edit.
    choose_mode(app, "Edit")
    check(journey.run_program(crane) == 0, "crane.md was handed to the running window")
    app.wait_for_frame("crane.md")
    type_at_once(app, journey, "crane.md", crane, CRANE, " It sleeps.")

    # Documents handed to the window while it already shows another in Edit, one straight after
    # the other: the click and the keys made as soon as the title shows are not undone as the new
    # page fills.
    choose_mode(app, "Edit")
    for name, text, words, to_end in (("stork.md", STORK, " It dozes.", True), ("egret.md", EGRET, " It fishes.", False)):
        path = os.path.join(folder, name)
        check(journey.run_program(path) == 0, f"{name} was handed to the running window")
        app.wait_for_frame(name)
        type_at_once(app, journey, name, path, text, words, to_end, then_split=name == "egret.md", burst=True)
    check(app.is_running(), "the application keeps running")
