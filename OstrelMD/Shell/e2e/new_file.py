"""File › New File… in a folder that refuses it says that the file could not be created, and
opens nothing; a panel cancelled leaves nothing behind that a screen reader listing the windows
could trip over; in a folder that takes it, the new file holds one line feed and opens for editing.
With unsaved typing (autosave off), New File… asks about it before it makes the next file, and
Cancel leaves no file behind; Save, when the shown file is read-only, makes no file and says why."""

import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
# The pane's steps: settings written before the start, the keyboard's place.
sys.path.insert(0, os.path.join(HERE, "..", "..", "DocumentView", "e2e"))

from ostrel_e2e import (WEB_VIEWS, Journey, check, children, do_action, file_text, find_all, find_first, has_room, key, role,  # noqa: E402
                        save_through_panel, screenshot, wait_until, xdotool)

from close_steps import alerts, answer, the_alert  # noqa: E402
from pane_steps import start_settings, with_keyboard  # noqa: E402

REFUSED = "\u201cUntitled.md\u201d could not be created. You may not write in that folder."
SAVE_REFUSED = "Couldn\u2019t save \u201cUntitled.md\u201d: Permission denied."


def shot(journey, name):
    screenshot(os.path.join(journey.artifacts, f"shell-new-file-{name}.png"))


def status_says(app, state):
    """The status strip under the editor while it says `state` ("1 word, Edited"), waited for."""
    return wait_until(lambda: find_first(app.accessible(), lambda node: (node.name or "").endswith((f" word, {state}", f" words, {state}"))
                                         and has_room(node, 1)), timeout=60, what=f"the status to say {state}")


with Journey("shell-new-file", file_permissions=True) as journey:
    start_settings(files_autosave=False)
    app = journey.start_app()
    app.wait_until_ready()
    window = app.wait_for_frame("Ostrel MD")
    app.dismiss_splash()
    refusing = os.path.join(journey.scratch, "Refusing")
    taking = os.path.join(journey.scratch, "Taking")
    for folder in (refusing, taking):
        os.makedirs(folder, exist_ok=True)
    os.chmod(refusing, 0o555)

    app.choose_menu("File", "New File\u2026", frame=window)
    save_through_panel(app, os.path.join(refusing, "Untitled.md"), shot=os.path.join(journey.artifacts, "shell-new-file-panel.png"))
    app.find(lambda node: role(node) == "label" and node.name == REFUSED, "the message that the file could not be created",
             timeout=60)
    shot(journey, "refused")
    check(not os.path.exists(os.path.join(refusing, "Untitled.md")), "nothing was written in the refusing folder")
    ok = app.find(lambda node: role(node) in ("push button", "label") and node.name in ("OK", "OK OK"),
                  "the message's OK button")
    do_action(ok, "click")
    wait_until(lambda: not find_all(app.accessible(), lambda node: role(node) == "label" and node.name == REFUSED),
               what="the message to close")
    check(app.frame_titles() == ["Ostrel MD"], f"no document opened: {app.frame_titles()}")
    app.ask_past_last_window()

    # A panel cancelled with Escape, while a screen reader lists the windows, as the panel closes
    # and again after.
    def panel_closed():
        if not app.is_running():
            return "ended"
        app.ask_past_last_window(steady=False)
        return app.frame_titles() == ["Ostrel MD"] and len(children(app.accessible())) == 1

    for _ in range(3):
        app.choose_menu("File", "New File\u2026", frame=window)
        app.find(lambda node: role(node) == "push button" and node.name == "Cancel" and has_room(node),
                 "the save panel's Cancel button", timeout=60)
        key("Escape")
        check(wait_until(panel_closed, what="the panel to close") is True, "the program lives on as the panel closes")
        app.ask_past_last_window()

    created = os.path.join(taking, "Untitled.md")
    app.choose_menu("File", "New File\u2026", frame=window)
    save_through_panel(app, created)
    app.wait_for_frame("Untitled.md", timeout=60)
    check(file_text(created) == "\n", f"the new file holds one line feed: {file_text(created)!r}")
    shot(journey, "created")

    # Typing in it, then New File… again: the question about the typing comes before the second
    # file is made, and Cancel leaves no second file and the typing where it was.
    wait_until(lambda: with_keyboard(app, WEB_VIEWS), timeout=60, what="the editor to take the keyboard")
    xdotool("type", "--delay", "15", "Gannet")
    status_says(app, "Edited")
    second = os.path.join(taking, "Second.md")
    app.choose_menu("File", "New File\u2026", frame=app.wait_for_frame("Untitled.md"))
    save_through_panel(app, second)
    question = the_alert(app)
    shot(journey, "asked")
    check(not os.path.exists(second), "the second file was made before the question was answered")
    answer(app, question, "Cancel")
    wait_until(lambda: not alerts(app), what="the question to go")
    status_says(app, "Edited")
    check(not os.path.exists(second), "Cancel left the second file on disk")
    check(file_text(created) == "\n", f"nothing was written to the first: {file_text(created)!r}")
    check(app.frame_titles() == ["Untitled.md"], f"the first file stays shown: {app.frame_titles()}")

    # The first file made read-only: Save in the question cannot write it, so no next file is made,
    # and the alert says why, as File › Save would.
    os.chmod(created, 0o444)
    third = os.path.join(taking, "Third.md")
    app.choose_menu("File", "New File\u2026", frame=app.wait_for_frame("Untitled.md"))
    save_through_panel(app, third)
    answer(app, the_alert(app), "Save")
    notice = app.find(lambda node: role(node) == "label" and node.name == SAVE_REFUSED and has_room(node, 1),
                      "the alert that says why the save failed", timeout=60)
    shot(journey, "save-refused")
    status_says(app, "Not saved")
    check(not os.path.exists(third), "a next file was made though the shown one was not saved")
    check(file_text(created) == "\n", f"nothing was written to the read-only file: {file_text(created)!r}")
    do_action(app.find(lambda node: role(node) in ("push button", "label") and node.name in ("OK", "OK OK"), "the alert's OK button"),
              "click")
    wait_until(lambda: not find_all(app.accessible(), lambda node: node.name == notice.name and has_room(node, 1)),
               what="the alert to go")
    os.chmod(created, 0o644)
    os.chmod(refusing, 0o755)
