"""Steps the export journeys share: the export sheet's buttons and texts, and the save panel's Cancel."""

from ostrel_e2e import children, find_all, has_room, press, role, wait_until


def sheet_button(sheet, name):
    return wait_until(lambda: next(iter(find_all(sheet, lambda node: role(node) == "push button" and node.name == name)), None),
                      what=f"the sheet's {name} button")


def sheet_says(sheet, text):
    """Whether one of the sheet's labels shows `text`."""
    return bool(find_all(sheet, lambda node: role(node) == "label" and node.name == text))


def sheet_texts_starting(sheet, start):
    return [node.name for node in find_all(sheet, lambda node: role(node) == "label" and (node.name or "").startswith(start))]


def save_panel(app):
    """The save panel's window: the one holding a Save button that takes room, or None."""
    application = app.accessible()
    return next((window for window in (children(application) if application else [])
                 if find_all(window, lambda node: role(node) in ("push button", "label") and node.name == "Save"
                             and has_room(node))), None)


def cancel_save_panel(app):
    """Presses the Cancel of the save panel that is coming up (not the sheet's own), and waits for
    the panel to go."""
    def cancel():
        panel = save_panel(app)
        found = find_all(panel, lambda node: role(node) == "push button" and node.name == "Cancel"
                         and has_room(node)) if panel else []
        return found[0] if found else None
    press(wait_until(cancel, timeout=60, what="the save panel's Cancel button"))
    wait_until(lambda: save_panel(app) is None, what="the save panel to close on its Cancel")
