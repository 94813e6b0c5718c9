"""Asking twice for a single window leaves one window of that kind; once closed, asking again
opens it anew. Escape closes the About window."""

import time

from ostrel_e2e import (Journey, check, click, do_action, extents, find_all, key, move_window, press_key, role,
                        wait_until)

F1 = 0xffbe

with Journey("shell-single-window") as journey:
    app = journey.start_app()
    app.wait_until_ready()
    reader = app.wait_for_frame("Ostrel MD")
    app.dismiss_splash()

    app.choose_menu("Help", "About Ostrel MD", frame=reader)
    app.wait_for_frame("About Ostrel MD")
    move_window("About Ostrel MD", 900, 560)
    app.choose_menu("Help", "About Ostrel MD", frame=reader)
    # The second request brings the window forward rather than making another.
    time.sleep(1)
    check(app.frame_titles().count("About Ostrel MD") == 1, f"one About window: {app.frame_titles()}")

    press_key(F1)
    app.wait_for_frame("Ostrel MD Help")
    press_key(F1)
    time.sleep(1)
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
    time.sleep(1)
    check(app.frame_titles().count("About Ostrel MD") == 1, f"one About window again: {app.frame_titles()}")

    # Escape closes it, as it closes the other dialogs; keys go to the window under the pointer.
    move_window("About Ostrel MD", 300, 200)
    about = app.wait_for_frame("About Ostrel MD")
    name = wait_until(lambda: next(iter(find_all(about, lambda node: role(node) == "label" and node.name == "Ostrel MD"
                                                 and extents(node)[2] > 0)), None), what="the About window's name")
    x, y, width, height = extents(name)
    click(x + width // 2, y + height // 2)
    key("Escape")
    wait_until(lambda: "About Ostrel MD" not in app.frame_titles(), what="Escape to close the About window")
    check(app.is_running(), "the application keeps running")
