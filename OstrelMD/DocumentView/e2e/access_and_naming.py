"""A document the application may not read shows the lock page, also when it is opened for the
first time from Home; Grant Access… with its folder brings the document back. Name Current
Version… asks for a name in the pane's prompt, says when no version was kept, and keeps the
version under the name given."""

import os

from ostrel_e2e import Journey, again_until, check, do_action, find_all, key, press, role, screenshot, wait_until

from pane_steps import shown_on_page, start_with_folder
from library_support import document, double_click, set_text

GRANT = "Grant Access\u2026"
NO_LONGER_OPENS = "Ostrel MD can no longer open this file."
NAME = "Before the rewrite"
NO_NAME = "No version was kept, because it had no name."


def labels_named(app, text):
    return find_all(app.accessible(), lambda node: role(node) == "label" and node.name == text)


def shot(journey, name):
    screenshot(os.path.join(journey.artifacts, f"pane-access-{name}.png"))


def alert_button(app, name, what):
    # A message dialog's answers are buttons named once by the label they hold.
    return app.find(lambda node: role(node) in ("push button", "label") and node.name == name, what)


with Journey("pane-access-and-naming", file_permissions=True) as journey:
    app, notes = start_with_folder(journey, "Notes", {
        "plan.md": "# Plan\n\nThe first draft.\n",
        "locked.md": "# Locked\n\nA letter kept to oneself.\n",
    })
    locked = os.path.join(notes, "locked.md")

    # Opened for the first time from Home while it cannot be read: the way to grant access, not a
    # dead end.
    os.chmod(locked, 0)
    # The window keeps its title while it cannot show the document; a double click lost while
    # the list settles is given again.
    again_until(lambda: double_click(lambda: document(app, "locked.md"), "the entry locked.md"),
                lambda: shown_on_page(app, GRANT) or labels_named(app, NO_LONGER_OPENS),
                "the pane to answer for locked.md", timeout=30)
    check(not labels_named(app, NO_LONGER_OPENS), "the pane offers access instead of only saying it cannot open the file")
    shot(journey, "lock-page")

    # Access given back, then Grant Access… with the document's folder: the document loads.
    os.chmod(locked, 0o644)
    do_action(wait_until(lambda: next(iter(find_all(app.accessible(), lambda node: role(node) == "push button"
                                                    and node.name == GRANT)), None), what="the Grant Access… button"),
              "click")
    # The panel opens in the document's folder; its Grant Access button takes the folder open.
    accept = app.find(lambda node: role(node) in ("push button", "label") and node.name == "Grant Access",
                      "the folder panel's Grant Access button", timeout=60)
    shot(journey, "panel")
    press(accept)
    window = app.wait_for_frame("locked.md", timeout=60)
    wait_until(lambda: not shown_on_page(app, GRANT), what="the window to show locked.md after the grant", timeout=60)
    shot(journey, "granted")

    # Name Current Version… of the shown document: the pane's prompt.
    def name_prompt():
        app.choose_menu("File", "Name Current Version\u2026", frame=window)
        app.find(lambda node: role(node) == "label" and node.name == "Name Current Version", "the Name Current Version prompt")
        return app.find(lambda node: role(node) in ("text", "entry") and node.name == "Name", "the prompt's Name field")

    name_prompt()
    do_action(alert_button(app, "Save", "the prompt's Save button"), "click")
    app.find(lambda node: role(node) == "label" and node.name == NO_NAME, "the message that no version was kept")
    shot(journey, "no-name")
    do_action(alert_button(app, "OK", "the message's OK button"), "click")
    wait_until(lambda: not labels_named(app, NO_NAME), what="the message to close")

    field = name_prompt()
    set_text(field, NAME)
    # Enter in the field gives the prompt's default answer, Save.
    press(field)
    key("Return")
    wait_until(lambda: not labels_named(app, "Name Current Version"), what="Enter in the name field to close the prompt")
    app.choose_menu("File", "Version History\u2026", frame=window)
    app.find(lambda node: role(node) == "list item" and (node.name or "").startswith(NAME + ", "),
             "the named version in the history", timeout=60)
    check(not labels_named(app, NO_NAME), "a named version is kept without a word of failure")
    shot(journey, "named")
