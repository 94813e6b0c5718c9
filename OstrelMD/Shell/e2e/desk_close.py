"""With autosave off, a document typed in at the Zivodav Eror whose reader window has moved on
lives only at the desk: closing the desk asks first, and Save writes the typing to the file."""

import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
# The document pane's steps: the settings written before the start, the source editor's text.
sys.path.insert(0, os.path.join(HERE, "..", "..", "DocumentView", "e2e"))

from ostrel_e2e import (Journey, check, do_action, file_text, find_all, find_first, has_room, key, role,  # noqa: E402
                        screenshot, type_text, wait_until)

from close_steps import alerts, answer, body_of, bring_forward, the_alert  # noqa: E402
from pane_steps import SOURCE_EDITOR, start_settings, text_of  # noqa: E402

DRAFT = "# Draft\n\nThe first line.\n"

with Journey("shell-desk-close") as journey:
    start_settings(files_autosave=False)
    app = journey.start_app_ready()
    path = journey.file("draft.md", DRAFT)
    check(journey.run_program(path) == 0, "the file was handed to the running window")
    reader = app.wait_for_frame("draft.md")
    split = app.find(lambda node: role(node) == "push button" and node.name == "Split" and has_room(node),
                     "the toolbar's Split button")
    do_action(split, "click")
    app.find(lambda node: node.name == SOURCE_EDITOR and has_room(node), "the source editor")

    # At the desk, typing that is not saved.
    app.choose_menu("File", "Open in Zivodav Eror", frame=reader)
    desk = app.wait_for_frame("draft")
    editor = wait_until(lambda: [node for node in find_all(desk, lambda node: node.name == SOURCE_EDITOR) if has_room(node)],
                        what="the desk's editor")[0]
    wait_until(lambda: text_of(editor).startswith("# Draft"), what="the desk to show the document")
    key("ctrl+End")
    type_text("Written at the desk.")
    wait_until(lambda: "Written at the desk." in text_of(editor), what="the typing at the desk")

    # The reader window goes back to its list: the document now lives only at the desk.
    back = wait_until(lambda: find_first(app.frame("draft.md"), lambda node: role(node) == "push button"
                                         and node.name == "Back" and has_room(node, 1)),
                      what="the reader window's Back button")
    do_action(back, "click")
    wait_until(lambda: app.frame("draft.md") is None, what="the reader window to leave the document")
    check(file_text(path) == DRAFT, f"nothing was written yet: {file_text(path)!r}")

    # Escape at the desk asks; Save writes the typing and the desk closes.
    bring_forward(app, "draft")
    key("Escape")
    alert = the_alert(app)
    body = body_of(alert)
    check("\u201cdraft.md\u201d" in body, f"the alert names the document: {body!r}")
    screenshot(os.path.join(journey.artifacts, "shell-desk-close-asked.png"))
    answer(app, alert, "Save")
    wait_until(lambda: "draft" not in app.frame_titles(), what="the desk window to close")
    wait_until(lambda: not alerts(app), what="the alert to go")
    wait_until(lambda: "Written at the desk." in file_text(path), what=f"the typing on disk: {file_text(path)!r}")
    check(file_text(path).startswith(DRAFT), f"the file keeps its text: {file_text(path)!r}")
    check(app.is_running(), "the application keeps running")
