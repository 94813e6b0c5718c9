"""A topic chosen from a Help submenu opens the help window on it, and a second choice switches that
same window to the other topic. The window's topic list is grouped under headers and scrolls to
the topic shown, the last one too. Closed with its close button and opened again, the window
leaves no toolkit criticals in the log."""

from ostrel_e2e import Journey, check, do_action, extents, file_text, find_all, has_room, move_window, role, wait_until

HELP_POSITION = (360, 380)
TOPIC_TITLES = {"Getting Started", "Outline and Backlinks", "Labels", "Updates"}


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

    help_frame = app.wait_for_frame("Ostrel MD Help")
    for header in ("Reading and Editing", "Organising", "Changes and History"):
        wait_until(lambda: find_all(help_frame, lambda node: role(node) == "label" and node.name == header
                                    and has_room(node)), what=f"the topic list's header '{header}'")

    # The last topic: its row is brought into the list's view. At the screen's corner the window
    # is whole on the screen, and places read through the accessibility bus are the screen's.
    app.choose_menu("Help", "Settings and Privacy", "Updates", frame=reader)
    wait_until(lambda: shown_title(app) == "Updates", what="the last topic shown")
    move_window("Ostrel MD Help", 0, 0)

    def row_in_view():
        _, top, _, height = extents(help_frame)
        rows = find_all(help_frame, lambda node: role(node) == "list item" and node.name == "Updates")
        # The row's middle within the window: the window's shadow blurs its last pixels.
        return any(top <= extents(row)[1] + extents(row)[3] // 2 <= top + height for row in rows)
    wait_until(row_in_view, what="the list to scroll to the topic shown")

    # Closed and opened again: the new window shows its headers, and the old one's going left the
    # log clean (its list was gone before the window let go of it).
    close = find_all(help_frame, lambda node: role(node) == "push button" and node.name == "Close")
    check(len(close) == 1, "the help window has one close button")
    do_action(close[0], "click")
    wait_until(lambda: "Ostrel MD Help" not in app.frame_titles(), what="the help window to close")
    app.choose_menu("Help", "Organising", "Labels", frame=reader)
    help_frame = app.wait_for_frame("Ostrel MD Help")
    wait_until(lambda: find_all(help_frame, lambda node: role(node) == "label" and node.name == "Organising"
                                and has_room(node)), what="the reopened topic list's headers")
    journey.log.flush()
    criticals = [line for line in file_text(journey.log_path).splitlines() if "CRITICAL" in line
                 or "invalid unclassed pointer" in line]
    check(not criticals, f"no toolkit criticals while Help opened and closed: {criticals}")
    app.stop()
