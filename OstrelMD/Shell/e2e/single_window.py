"""Asking twice for a single window leaves one window of that kind."""

import time

from ostrel_e2e import Journey, check, move_window, press_key, wait_until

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
