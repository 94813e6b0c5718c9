"""A document with unsaved edits (autosave off) that the application itself renames, or whose folder
it renames, stays open as the same document at its new place: no conflict is raised, the window
takes the new name, and Ctrl+S writes the edits to the new path while nothing appears under the
old one. Moved to the Trash, it says so and Ctrl+S writes nothing into the Trash ("Not saved", and why);
brought back by Undo, it is the same document again, not in conflict, and Ctrl+S writes the edits
where it was. Moved and renamed in a shell after it was saved, it is followed there, and Move to
Trash and Undo take it along again. In the rich-text editor, with typing made before it, a rename is
what Edit › Undo names and takes back, and Ctrl+Z in the page brings a trashed file back, the typing
kept. In Read, with the keyboard in the reader's page, Ctrl+Z takes back a rename and a move to the
Trash, as the Edit menu's Undo would."""

import os
import subprocess
import sys

from ostrel_e2e import (READER, RICH_TEXT_EDITOR, Journey, check, click, do_action, extents, file_text, find_all, has_room, key,
                        role, screenshot, type_text, wait_until)

from pane_steps import (choose_mode, click_into, on_screen, open_from_list, source_editor, start_settings, start_with_folder,
                        text_of, with_keyboard)

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "Projects", "e2e"))
from projects_support import choose_from_menu_of, in_folders_tab  # noqa: E402

from library_support import press, set_text  # noqa: E402

HERON = "# Heron\n\nThe heron waits.\n"


def conflict_shown(app):
    """Whether the banner offers the conflict's choices ("This file changed on disk while you
    were editing."); its label keeps its last text while the banner is folded away, its buttons go."""
    return bool(find_all(app.accessible(), lambda node: role(node) in ("push button", "button")
                         and node.name in ("Keep Mine", "Keep Mine Keep Mine")))


def status_says(app, state):
    """Whether the status strip under the editor (read as "N words, State") shows `state`."""
    return bool(find_all(app.accessible(), lambda node: (node.name or "").endswith(f" words, {state}") and has_room(node, 1)))


def in_trash_shown(app):
    """Whether the banner says the file is in the Trash (by its buttons, which go with it)."""
    return bool(find_all(app.accessible(), lambda node: role(node) in ("push button", "button")
                         and node.name == "Remove from Library" and has_room(node)))


def type_at_end(app, words):
    editor = source_editor(app)
    click_into(editor)
    type_text(words)
    wait_until(lambda: words in text_of(editor), what=f"'{words}' in the editor")
    wait_until(lambda: status_says(app, "Edited"), what="the status to say Edited")
    return text_of(editor)


def rename_in_prompt(app, name):
    field = app.find(lambda node: role(node) == "text" and node.name == "Name" and has_room(node, 1),
                     "the rename prompt's name field")
    set_text(field, name)
    press(app, "Rename", "the rename prompt's Rename button")


def saves_at_new_place(app, title, path, old, typed, what):
    """The window takes `title` with the typing still unsaved and no conflict; Ctrl+S then writes
    the typing to `path` (a conflict would have kept it from being written) and nothing appears
    at `old`."""
    app.wait_for_frame(title)
    check(app.frame_titles() == [title], f"the window shows {title} after {what}: {app.frame_titles()}")
    wait_until(lambda: os.path.exists(path), what=f"{path} on disk")
    check(file_text(path) != typed, f"{what} alone wrote nothing")
    check(text_of(source_editor(app)) == typed, f"the editor keeps the typing after {what}")
    check(not conflict_shown(app) and status_says(app, "Edited"), f"no conflict after {what}, the typing still unsaved")
    click_into(source_editor(app))
    key("ctrl+s")
    wait_until(lambda: file_text(path) == typed, what=f"the typing in {path}: {file_text(path)!r}")
    wait_until(lambda: status_says(app, "Saved"), what="the status to say Saved")
    check(not conflict_shown(app), f"no conflict after saving at the new place ({what})")
    check(not os.path.exists(old), f"nothing appears at {old}")


def trash_and_back(app, journey, path, old, words, by_key=False):
    """Types `words`, moves the document at `path` to the Trash and undoes it, from the Edit menu or
    with Ctrl+Z in the editor (`by_key`): the trash is newer than the typing, so either undoes it.
    While it is in the Trash the window says so and Ctrl+S writes nothing there; once it is back the
    typing is still unsaved, not in conflict, and Ctrl+S writes it at `path` (nothing appears at
    `old`)."""
    name = os.path.basename(path)
    typed = type_at_end(app, words)
    app.choose_menu("File", "Move to Trash", frame=app.wait_for_frame(name))
    trash = os.path.join(os.environ.get("XDG_DATA_HOME", os.path.expanduser("~/.local/share")), "Trash", "files")
    trashed = os.path.join(trash, name)
    wait_until(lambda: os.path.exists(trashed), what=f"{name} in the Trash")
    check(text_of(source_editor(app)) == typed, "the editor keeps the typing while the file is in the Trash")
    wait_until(lambda: in_trash_shown(app), timeout=60, what="the window to say the file is in the Trash")
    check(not conflict_shown(app), f"no conflict once {name} is in the Trash")
    # Saving there writes nothing into the Trash, and says so.
    before = file_text(trashed)
    click_into(source_editor(app))
    key("ctrl+s")
    wait_until(lambda: status_says(app, "Not saved"), what="the status to say Not saved while the file is in the Trash")
    # The strip tells why, as its description for screen readers and its label's tooltip.
    strip = find_all(app.accessible(), lambda node: (node.name or "").endswith(" words, Not saved") and has_room(node, 1))
    reason = f"Couldn\u2019t save \u201c{name}\u201d: it is in the Trash."
    check(strip and strip[0].description == reason, f"the status tells why: {[node.description for node in strip]}")
    check(file_text(trashed) == before, f"nothing was written into the Trash: {file_text(trashed)!r}")
    check(not conflict_shown(app) and in_trash_shown(app), "the window still says the file is in the Trash, with no conflict")
    check(text_of(source_editor(app)) == typed, "the editor keeps the typing after the refused save")
    screenshot(os.path.join(journey.artifacts, f"pane-follow-move-trashed-{name}.png"))
    if by_key:
        click_into(source_editor(app))
        key("ctrl+z")
    else:
        app.choose_menu("Edit", "Undo Move to Trash")
    wait_until(lambda: os.path.exists(path), what=f"{name} back in its folder")
    check(text_of(source_editor(app)) == typed, "the undo put the file back and left the typing as it was")
    wait_until(lambda: not conflict_shown(app) and status_says(app, "Edited"), timeout=60,
               what="the typing unsaved and not in conflict once the file is back")
    saves_at_new_place(app, name, path, old, typed, f"the undo of the move of {name} to the Trash")


def click_into_page(app):
    """A click in the middle of the rich-text editor's page, which gives it the keyboard."""
    page = wait_until(lambda: next(iter(on_screen(app, RICH_TEXT_EDITOR)), None), what="the rich-text editor on screen")
    x, y, width, height = extents(page)
    click(x + width // 2, y + height // 2)


def rich_text_undoes_file_steps(app, journey, path, words):
    """Types `words` in the rich-text editor, renames the file and chooses Edit › Undo Rename, which
    must name and undo the rename, not the typing; then moves it to the Trash and presses Ctrl+Z in
    the page, which brings it back. Ctrl+S then writes the typing, kept all along, at `path`."""
    name = os.path.basename(path)
    choose_mode(app, "Edit")
    click_into_page(app)
    key("ctrl+End")
    type_text(words)
    wait_until(lambda: status_says(app, "Edited"), what="the status to say Edited after typing in the rich-text editor")
    app.choose_menu("File", "Rename\u2026", frame=app.wait_for_frame(name))
    rename_in_prompt(app, "stork")
    stork = os.path.join(os.path.dirname(path), "stork.md")
    app.wait_for_frame("stork.md")
    wait_until(lambda: os.path.exists(stork) and not os.path.exists(path), what=f"{name} renamed stork.md on disk")
    click_into_page(app)
    app.choose_menu("Edit", "Undo Rename")
    wait_until(lambda: os.path.exists(path) and not os.path.exists(stork), what=f"Edit › Undo Rename to bring {name} back")
    app.wait_for_frame(name)
    screenshot(os.path.join(journey.artifacts, "pane-follow-move-rich-text-rename-undone.png"))
    check(not conflict_shown(app) and status_says(app, "Edited"), "the typing unsaved and not in conflict after the undone rename")

    app.choose_menu("File", "Move to Trash", frame=app.wait_for_frame(name))
    wait_until(lambda: not os.path.exists(path), what=f"{name} moved to the Trash")
    click_into_page(app)
    key("ctrl+z")
    wait_until(lambda: os.path.exists(path), what=f"Ctrl+Z in the rich-text editor to bring {name} back from the Trash")
    wait_until(lambda: not conflict_shown(app) and status_says(app, "Edited"), timeout=60,
               what="the typing unsaved and not in conflict once the file is back")
    key("ctrl+s")
    wait_until(lambda: words.strip() in file_text(path), what=f"the typing in {path}: {file_text(path)!r}")
    wait_until(lambda: status_says(app, "Saved"), what="the status to say Saved")


def reader_undoes_by_key(app, journey, path):
    """In Read, renames the document at `path` from the File menu and presses Ctrl+Z with the
    keyboard in the reader's page, then moves it to the Trash and presses Ctrl+Z again: each brings
    it back, as Edit › Undo would (the undo keys are no shortcut the page would hand on)."""
    name = os.path.basename(path)
    choose_mode(app, "Read")

    def keyboard_in_reader():
        page = wait_until(lambda: next(iter(on_screen(app, READER)), None), what="the reader on screen")
        x, y, width, height = extents(page)
        click(x + width // 2, y + height // 2)
        wait_until(lambda: with_keyboard(app, READER), what="the reader's page to have the keyboard")

    app.choose_menu("File", "Rename\u2026", frame=app.wait_for_frame(name))
    rename_in_prompt(app, "crane")
    crane = os.path.join(os.path.dirname(path), "crane.md")
    app.wait_for_frame("crane.md")
    wait_until(lambda: os.path.exists(crane) and not os.path.exists(path), what=f"{name} renamed crane.md on disk")
    keyboard_in_reader()
    key("ctrl+z")
    wait_until(lambda: os.path.exists(path) and not os.path.exists(crane), what=f"Ctrl+Z in Read to bring {name} back")
    app.wait_for_frame(name)

    app.choose_menu("File", "Move to Trash", frame=app.wait_for_frame(name))
    wait_until(lambda: not os.path.exists(path), what=f"{name} moved to the Trash")
    wait_until(lambda: in_trash_shown(app), timeout=60, what="the window to say the file is in the Trash")
    keyboard_in_reader()
    key("ctrl+z")
    wait_until(lambda: os.path.exists(path), what=f"Ctrl+Z in Read to bring {name} back from the Trash")
    wait_until(lambda: not in_trash_shown(app), timeout=60, what="the window to show the file back in its folder")
    screenshot(os.path.join(journey.artifacts, "pane-follow-move-read-undone-by-key.png"))
    check(not conflict_shown(app), "no conflict after the undo by key in Read")


def folder_row(app, name):
    # A top-level folder is shown with the end of its path ("/…/drafts").
    return wait_until(lambda: next(iter(in_folders_tab(app, lambda node: node.name == name
                                                       or (node.name or "").endswith("/" + name))), None),
                      what=f"the Folders tab's row '{name}'")


with Journey("pane-follow-move") as journey:
    start_settings(files_autosave=False)
    os.makedirs(os.path.join(journey.scratch, "Notes", "drafts"), exist_ok=True)
    app, folder = start_with_folder(journey, "Notes", {os.path.join("drafts", "heron.md"): HERON})
    open_from_list(app, "heron.md")
    choose_mode(app, "Split")
    wait_until(lambda: text_of(source_editor(app)) == HERON, what="the editor to hold heron.md")

    # File > Rename... with unsaved edits.
    typed = type_at_end(app, "It has waited all day.")
    app.choose_menu("File", "Rename\u2026", frame=app.wait_for_frame("heron.md"))
    rename_in_prompt(app, "egret")
    screenshot(os.path.join(journey.artifacts, "pane-follow-move-renamed.png"))
    saves_at_new_place(app, "egret.md", os.path.join(folder, "drafts", "egret.md"), os.path.join(folder, "drafts", "heron.md"),
                       typed, "the rename")

    # Rename Folder... of the document's folder, with unsaved edits.
    typed = type_at_end(app, " Then it flew.")
    tab = app.find(lambda node: role(node) in ("push button", "toggle button") and node.name == "Folders" and has_room(node),
                   "the sidebar's Folders tab")
    do_action(tab, "click")
    choose_from_menu_of(app, lambda: folder_row(app, "drafts"), ("Rename Folder\u2026",))
    rename_in_prompt(app, "sketches")
    wait_until(lambda: os.path.exists(os.path.join(folder, "sketches", "egret.md")), what="the renamed folder on disk")
    screenshot(os.path.join(journey.artifacts, "pane-follow-move-folder.png"))
    saves_at_new_place(app, "egret.md", os.path.join(folder, "sketches", "egret.md"), os.path.join(folder, "drafts"),
                       typed, "the folder's rename")

    # Move to Trash with unsaved edits, then Edit > Undo Move to Trash: the file is back where it
    # was, and so is the editor.
    trash_and_back(app, journey, os.path.join(folder, "sketches", "egret.md"), os.path.join(folder, "drafts"), " Far away.")

    # Moved and renamed in a shell after those saves (which wrote the file anew): the window
    # follows it, and Move to Trash and its undo take it along as before.
    typed = type_at_end(app, " Home at last.")
    ibis = os.path.join(folder, "ibis.md")
    subprocess.run(["mv", os.path.join(folder, "sketches", "egret.md"), ibis], check=True, stdin=subprocess.DEVNULL, timeout=30)
    saves_at_new_place(app, "ibis.md", ibis, os.path.join(folder, "sketches", "egret.md"), typed, "the move in a shell")
    trash_and_back(app, journey, ibis, os.path.join(folder, "sketches", "egret.md"), " Then it slept.", by_key=True)
    rich_text_undoes_file_steps(app, journey, ibis, " It dreamt.")
    reader_undoes_by_key(app, journey, ibis)
    check(app.is_running(), "the application keeps running")
