"""Saving what the rich-text editor holds, with autosave off. A word typed at machine speed with
Ctrl+S in the same burst is saved whole, and the status says Saved. With the document's file made
read-only, in its writable folder and then with the folder read-only too, a save fails and says
why: nothing is written, the status keeps "Not saved", the strip tells the file and the cause,
and the alert of File › Save says it; made writable again, the next save writes. Typing undone
back to the text saved leaves nothing unsaved, in the rich-text editor and in the source editor:
the status says Saved, and typing again makes it Edited; the Edit menu's Redo is on only once
something was undone. Typing straight after a save is an undo step of its own: Undo stops at the
text saved. A word typed at machine speed with Ctrl+W in the
same burst makes closing ask; undone, closing asks nothing."""

import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
# The close question's steps.
sys.path.insert(0, os.path.join(HERE, "..", "..", "Shell", "e2e"))

from ostrel_e2e import (Journey, again_until, check, click, file_text, find_all, find_first, fresh_states, has_room,  # noqa: E402
                        is_expanded, key, role, screenshot, settled_extents, wait_for_reader_drawn, wait_until, xdotool)
import pyatspi  # noqa: E402

from close_steps import alerts, answer, the_alert  # noqa: E402
from pane_steps import WEB_VIEWS, button, caret_at_end, choose_mode, click_into, new_paragraph, source_editor, start_settings, text_of, with_keyboard  # noqa: E402

TITLE = "terns.md"
MARKDOWN = "# Terns\n\nThe tern dives.\n"
WORDS = ("Kittiwake", "Fulmar", "Shearwater", "Guillemot")
REFUSED = "Couldn\u2019t save \u201cterns.md\u201d: Permission denied."


def shot(journey, name):
    screenshot(os.path.join(journey.artifacts, f"document-view-rich-save-{name}.png"))


def strip(app, state):
    """The status strip under the editor while it says `state` (read as "N words, State"), or None."""
    return find_first(app.accessible(), lambda node: (node.name or "").endswith(f" words, {state}") and has_room(node, 1))


def says(app, state, what, timeout=60):
    return wait_until(lambda: strip(app, state), timeout=timeout, what=f"the status to say {state} {what}")


def edit_menu_offers(app, window, undo, redo, what):
    """Opens the menu bar's Edit menu and waits for its Undo and Redo to be on or off as given (None:
    either), then closes it with Escape (the keyboard goes back to the editor)."""
    title = wait_until(lambda: find_first(window, lambda node: role(node) == "menu item" and node.name == "Edit"),
                       what="the Edit menu")
    x, y, width, height = settled_extents(title)

    def item(name):
        return find_first(app.accessible(), lambda node: role(node) == "menu item" and node.name == name and has_room(node))

    again_until(lambda: click(x + width // 2, y + height // 2), lambda: item("Undo") and item("Redo"),
                "the Edit menu's Undo and Redo")

    def offered():
        return tuple(fresh_states(item(name)).contains(pyatspi.STATE_SENSITIVE) for name in ("Undo", "Redo"))

    def as_wanted():
        return all(wanted is None or wanted == now for wanted, now in zip((undo, redo), offered()))
    wait_until(as_wanted, what=f"Undo and Redo on or off as {(undo, redo)} {what}, not {offered()}")
    shot(journey, f"edit-menu-{what.replace(' ', '-')}")
    key("Escape")
    wait_until(lambda: not is_expanded(title), timeout=10, what="the Edit menu to close")


with Journey("document-view-rich-save", file_permissions=True) as journey:
    start_settings(files_autosave=False)
    app = journey.start_app_ready()
    folder = os.path.join(journey.scratch, "terns")
    os.makedirs(folder)
    path = os.path.join(folder, TITLE)
    with open(path, "w") as handle:
        handle.write(MARKDOWN)
    check(journey.run_program(path) == 0, "the file was handed to the running window")
    window = app.wait_for_frame(TITLE)
    reader_area = wait_for_reader_drawn(app)
    choose_mode(app, "Edit")
    editor = wait_until(lambda: with_keyboard(app, WEB_VIEWS, elsewhere_than=reader_area), timeout=60,
                        what="the rich-text editor to take the keyboard")

    # A word typed at machine speed and Ctrl+S in the same burst: the one save writes it whole. On
    # a busy machine the save read the page before its last letters had reached it.
    for word in WORDS:
        new_paragraph(editor)
        # One xdotool run: the word, then Ctrl+S, with no pause between them.
        xdotool("type", "--delay", "0", "--args", "1", word, "key", "ctrl+s")
        wait_until(lambda: f"\n\n{word}\n" in file_text(path), timeout=60,
                   what=f"the whole word {word!r} on disk after one Ctrl+S: {file_text(path)!r}")
        says(app, "Saved", f"after {word!r} and Ctrl+S")
    shot(journey, "burst-saved")

    # The file made read-only in its writable folder, then the folder too: the save fails and says
    # why, and the file stays as it was (a rename in the writable folder once replaced it, "Saved").
    for read_only, word in (((path,), "Skua"), ((path, folder), "Tystie")):
        for item in read_only:
            os.chmod(item, 0o555 if item == folder else 0o444)
        try:
            new_paragraph(editor)
            xdotool("type", "--delay", "15", word)
            says(app, "Edited", f"after typing {word}")
            saved = file_text(path)
            inode = os.stat(path).st_ino
            app.choose_menu("File", "Save", frame=window)
            failed = says(app, "Not saved", f"after a save with {len(read_only)} read-only")
            check(failed.description == REFUSED, f"the status tells which file and why: {failed.description!r}")
            notice = wait_until(lambda: find_first(app.accessible(), lambda node: role(node) == "label"
                                                   and node.name == REFUSED and has_room(node, 1)),
                                what="the alert that says why the save failed")
            shot(journey, f"refused-{word.lower()}")
            check(file_text(path) == saved, f"nothing was written: {file_text(path)!r}")
            check(os.stat(path).st_ino == inode and os.stat(path).st_mode & 0o777 == 0o444,
                  "the read-only file is the same file, still read-only")
            ok = button(app, "OK")
            ok.queryAction().doAction(0)
            wait_until(lambda: not find_all(app.accessible(), lambda node: node.name == notice.name and has_room(node, 1)),
                       what="the alert to go")
        finally:
            os.chmod(folder, 0o755)
            os.chmod(path, 0o644)
    app.choose_menu("File", "Save", frame=window)
    saved = says(app, "Saved", "once the folder takes the save again")
    check(not saved.description, f"no failure is told once saved: {saved.description!r}")
    check("\n\nSkua\n\nTystie\n" in file_text(path), f"the typing is on disk: {file_text(path)!r}")

    # Typing undone back to the text saved: the status says Saved again, typing makes it Edited.
    saved = file_text(path)
    caret_at_end(editor)
    xdotool("type", "--delay", "15", "Puffin")
    says(app, "Edited", "after typing in the rich-text editor")
    # Redo is on only once something was undone (it was on from the start in the rich-text editor).
    edit_menu_offers(app, window, undo=True, redo=False, what="with nothing undone")
    key("ctrl+z")
    says(app, "Saved", "once Ctrl+Z took the typing back in the rich-text editor")
    shot(journey, "undone-rich")
    edit_menu_offers(app, window, undo=True, redo=True, what="once the typing was undone")
    xdotool("type", "--delay", "15", "Tern")
    says(app, "Edited", "after typing again in the rich-text editor")
    key("ctrl+z")
    says(app, "Saved", "once Ctrl+Z took that typing back too")

    # Typing straight after a save, in the same burst: the first Ctrl+Z stops at the text saved, the
    # next goes on past it, and Redo comes back to it. The page's typing step used to run on across
    # the save, and one Ctrl+Z took both words.
    new_paragraph(editor)
    xdotool("type", "--delay", "0", "--args", "1", "Eps", "key", "--delay", "0", "ctrl+s", "Return",
            "type", "--delay", "0", "Zeta")
    wait_until(lambda: "\n\nEps\n" in file_text(path), timeout=60, what=f"Eps on disk: {file_text(path)!r}")
    saved = file_text(path)
    check("Zeta" not in saved, f"the save wrote only the typing before it: {saved!r}")
    says(app, "Edited", "after the typing that followed the save")
    key("ctrl+z")
    says(app, "Saved", "once Ctrl+Z took back the typing after the save, and only that")
    shot(journey, "undone-to-save")
    key("ctrl+z")
    says(app, "Edited", "once Ctrl+Z went on past the text saved")
    key("ctrl+shift+z")
    says(app, "Saved", "once Redo came back to the text saved")
    check(file_text(path) == saved, f"nothing was written meanwhile: {file_text(path)!r}")

    # The same in the source editor of Split.
    choose_mode(app, "Split")
    source = source_editor(app)
    wait_until(lambda: "Skua" in text_of(source), what="the source editor to hold the text")
    click_into(source)
    xdotool("type", "--delay", "15", "Gull")
    wait_until(lambda: text_of(source).rstrip("\n").endswith("Gull"), what="the typing in the source editor")
    says(app, "Edited", "after typing in the source editor")
    edit_menu_offers(app, window, undo=True, redo=False, what="with nothing undone in the source")
    key("ctrl+z")
    says(app, "Saved", "once Ctrl+Z took the typing back in the source editor")
    edit_menu_offers(app, window, undo=None, redo=True, what="once the typing was undone in the source")
    shot(journey, "undone-source")
    check(file_text(path) == saved, f"nothing was written meanwhile: {file_text(path)!r}")

    # A word typed at machine speed with Ctrl+W in the same burst: closing counts it, and asks.
    choose_mode(app, "Edit")
    editor = wait_until(lambda: with_keyboard(app, WEB_VIEWS, elsewhere_than=reader_area), timeout=60,
                        what="the rich-text editor to take the keyboard again")
    caret_at_end(editor)
    xdotool("type", "--delay", "0", "--args", "1", "Gannet", "key", "ctrl+w")
    answer(app, the_alert(app), "Cancel")
    wait_until(lambda: not alerts(app), what="the question to go")
    says(app, "Edited", "after Cancel, the typing kept")
    check(file_text(path) == saved, f"nothing was written: {file_text(path)!r}")

    # Undone, nothing is unsaved: closing the window asks nothing.
    caret_at_end(editor)
    key("ctrl+z")
    says(app, "Saved", "once Ctrl+Z took the word back")
    key("ctrl+w")
    wait_until(lambda: app.frame(TITLE) is None or not app.is_running(), what="the window to close without a question")
    check(not (app.is_running() and alerts(app)), "closing asked nothing")
    check(file_text(path) == saved, f"the file is as it was saved: {file_text(path)!r}")
