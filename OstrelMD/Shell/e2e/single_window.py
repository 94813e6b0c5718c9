"""Asking twice for a single window leaves one window of that kind; once closed, asking again
opens it anew. Escape closes the About window."""

from ostrel_e2e import (Journey, check, click, do_action, extents, find_all, key, move_window, press_key, role,
                        wait_until, window_geometry)

F1 = 0xffbe


def answered_after(app):
    """Opens Settings with its key, and closes it again: once its window has come, what was asked
    before it has been answered, since the application answers requests in turn."""
    key("ctrl+comma")
    settings = app.wait_for_frame("Settings")
    close = wait_until(lambda: next(iter(find_all(settings, lambda node: role(node) == "push button"
                                                  and node.name == "Close")), None), what="the Settings window's close button")
    do_action(close, "click")
    wait_until(lambda: "Settings" not in app.frame_titles(), what="the Settings window to close")


with Journey("shell-single-window") as journey:
    app = journey.start_app()
    app.wait_until_ready()
    reader = app.wait_for_frame("Ostrel MD")
    app.dismiss_splash()

    app.choose_menu("Help", "About Ostrel MD", frame=reader)
    app.wait_for_frame("About Ostrel MD")
    move_window("About Ostrel MD", 900, 560)
    app.choose_menu("Help", "About Ostrel MD", frame=reader)

    # The second request brings the window forward rather than making another. Requests are
    # answered in turn: once the one after it has been, so has it.
    press_key(F1)
    app.wait_for_frame("Ostrel MD Help")
    check(app.frame_titles().count("About Ostrel MD") == 1, f"one About window: {app.frame_titles()}")
    press_key(F1)
    answered_after(app)
    check(app.frame_titles() == ["About Ostrel MD", "Ostrel MD", "Ostrel MD Help"],
          f"one window of each kind: {app.frame_titles()}")

    # Closed with its own close button, the window is made again on the next request.
    about = app.wait_for_frame("About Ostrel MD")
    close = find_all(about, lambda node: role(node) == "push button" and node.name == "Close")
    check(len(close) == 1, "the About window has one close button")
    do_action(close[0], "click")
    wait_until(lambda: "About Ostrel MD" not in app.frame_titles(), what="the About window to close")
    move_window("Ostrel MD Help", 900, 560)
    app.choose_menu("Help", "About Ostrel MD", frame=reader)
    app.wait_for_frame("About Ostrel MD")
    answered_after(app)
    check(app.frame_titles().count("About Ostrel MD") == 1, f"one About window again: {app.frame_titles()}")

    # Escape closes it, as it closes the other dialogs; keys go to the window under the pointer.
    move_window("About Ostrel MD", 300, 200)
    about = app.wait_for_frame("About Ostrel MD")
    name = wait_until(lambda: next(iter(find_all(about, lambda node: role(node) == "label" and node.name == "Ostrel MD"
                                                 and extents(node)[2] > 0)), None), what="the About window's name")
    # The toolkit places a window's parts within the window, which is where it was moved.
    left, top, _, _ = window_geometry("About Ostrel MD")
    x, y, width, height = extents(name)
    click(left + x + width // 2, top + y + height // 2)
    key("Escape")
    wait_until(lambda: "About Ostrel MD" not in app.frame_titles(), what="Escape to close the About window")
    check(app.is_running(), "the application keeps running")
