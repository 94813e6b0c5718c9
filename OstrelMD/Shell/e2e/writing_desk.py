"""A document being edited goes to the Zivodav Eror from the File menu: its own window opens with
the text, the pane says the document is at the desk, what is typed there comes back to the pane
when Escape closes the desk, and saving writes it to the file."""

import os

from ostrel_e2e import Journey, check, do_action, file_text, find_all, has_room, key, role, screenshot, type_text, wait_until


with Journey("shell-writing-desk") as journey:
    app = journey.start_app_ready()
    path = journey.file("draft.md", "# Draft\n\nThe first line.\n")
    check(journey.run_program(path) == 0, "the file was handed to the running window")
    reader = app.wait_for_frame("draft.md")
    edit = app.find(lambda node: role(node) == "push button" and node.name == "Split" and has_room(node),
                    "the toolbar's Split button")
    do_action(edit, "click")
    app.find(lambda node: node.name == "Markdown source" and has_room(node), "the source editor")

    app.choose_menu("File", "Open in Zivodav Eror", frame=reader)
    desk = app.wait_for_frame("draft")
    app.find(lambda node: node.name == "At the Zivodav Eror" and has_room(node), "the pane's note that the document is away")
    editors = wait_until(lambda: [node for node in find_all(desk, lambda node: node.name == "Markdown source") if has_room(node)],
                         what="the desk's editor")
    check(editors[0].queryText().getText(0, -1).startswith("# Draft"), "the desk shows the document's text")
    # The strip's toggles are named once by a screen reader, not once by their label and again.
    names = sorted(node.name for node in find_all(desk, lambda node: role(node) in ("push button", "toggle button")
                                                   and (node.name or "").startswith(("Focus", "Key Sounds"))))
    check(names == ["Focus", "Key Sounds"], f"the desk's toggles are named {names}")
    # The desk's editor has the keyboard: what is typed goes to the end of the text.
    key("ctrl+End")
    type_text("Written at the desk.")
    wait_until(lambda: "Written at the desk." in editors[0].queryText().getText(0, -1), what="the typing at the desk")
    screenshot(os.path.join(journey.artifacts, "shell-writing-desk.png"))

    # Escape leaves the desk.
    key("Escape")
    wait_until(lambda: "draft" not in app.frame_titles(), what="the desk window to close")
    pane = wait_until(lambda: [node for node in find_all(app.accessible(), lambda node: node.name == "Markdown source")
                               if has_room(node)], what="the editor back in the pane")[0]
    wait_until(lambda: "Written at the desk." in pane.queryText().getText(0, -1), what="the desk's text in the pane")
    app.choose_menu("File", "Save")
    wait_until(lambda: "Written at the desk." in file_text(path), what="the desk's text on disk")
    check(file_text(path).startswith("# Draft\n\nThe first line.\n"), f"the file keeps its text: {file_text(path)!r}")
    check(app.is_running(), "the application keeps running")
