"""Steps the journeys of closing and quitting share: the window brought to the front, and the
alert that asks to save changes, its text and its answers."""

from ostrel_e2e import check, children, do_action, find_all, find_first, has_room, role, wait_until, xdotool

HEADING = "Save Changes?"


def bring_forward(app, title):
    """Raises the window and gives it the keyboard, as a click on it would under a window manager
    (the private desktop has none)."""
    window = xdotool("search", "--sync", "--onlyvisible", "--name", f"^{title}$").split()[0]
    xdotool("windowraise", window)
    xdotool("windowfocus", "--sync", window)
    return app.wait_for_frame(title)


def alerts(app):
    """The windows of the application that ask to save changes, on the screen now."""
    application = app.accessible()
    if application is None:
        return []
    return [window for window in children(application)
            if find_all(window, lambda node: role(node) == "label" and node.name == HEADING and has_room(node, 1))]


def the_alert(app):
    """The one alert that asks; it must be the only one."""
    found = wait_until(lambda: alerts(app), what=f"the alert '{HEADING}'")
    check(len(found) == 1, f"one alert asks, not {len(found)}")
    return found[0]


def answer(app, alert, name):
    button = wait_until(lambda: find_first(alert, lambda node: role(node) in ("push button", "button")
                                           and node.name == name and has_room(node, 1)),
                        what=f"the alert's button '{name}'")
    do_action(button, "click")


def body_of(alert):
    labels = find_all(alert, lambda node: role(node) == "label" and node.name and node.name != HEADING)
    return "\n".join(label.name for label in labels)
