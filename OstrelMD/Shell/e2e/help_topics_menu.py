"""A topic chosen from a Help submenu opens the help window on it, and a second choice switches that
same window to the other topic."""

from ostrel_e2e import Journey, check, extents, find_all, move_window, role, wait_until

HELP_POSITION = (360, 380)
TOPIC_TITLES = {"Getting Started", "Outline and Backlinks", "Labels"}


def shown_title(app):
    """The title over the help page: a topic's name right of the topic list, at the top."""
    frame = app.wait_for_frame("Ostrel MD Help")
    x, y, _, _ = extents(frame)
    labels = find_all(frame, lambda node: role(node) == "label" and node.name in TOPIC_TITLES
                      and extents(node)[0] > x + 240 and extents(node)[1] < y + 50)
    return labels[0].name if labels else None


with Journey("help-topics-menu") as journey:
    app = journey.start_app()
    app.wait_until_ready()
    reader = app.wait_for_frame("Ostrel MD")
    app.dismiss_splash()

    app.choose_menu("Help", "Reading and Editing", "Outline and Backlinks", frame=reader)
    app.wait_for_frame("Ostrel MD Help")
    move_window("Ostrel MD Help", *HELP_POSITION)
    wait_until(lambda: shown_title(app) == "Outline and Backlinks", what="the chosen topic shown")

    app.choose_menu("Help", "Organising", "Labels", frame=reader)
    wait_until(lambda: shown_title(app) == "Labels", what="the help window switched to the second topic")
    check(app.frame_titles().count("Ostrel MD Help") == 1, f"one help window: {app.frame_titles()}")
    app.stop()
