"""The theme setting switches every window between light and dark at once."""

from ostrel_e2e import Journey, check, extents, luminance_at, move_window, screen_pixels, wait_until

ABOUT_POSITION = (900, 560)

with Journey("shell-theme") as journey:
    app = journey.start_app()
    app.wait_until_ready()
    reader = app.wait_for_frame("Ostrel MD")
    app.dismiss_splash()
    app.choose_menu("Help", "About Ostrel MD", frame=reader)
    about = app.wait_for_frame("About Ostrel MD")
    # Side by side, so the screen shows both.
    move_window("About Ostrel MD", *ABOUT_POSITION)
    _, _, about_width, about_height = extents(about)
    points = {
        "reader": (400, 400),
        "about": (ABOUT_POSITION[0] + about_width // 2, ABOUT_POSITION[1] + about_height // 2),
    }

    def every_window(test):
        pixels = screen_pixels()
        return all(test(luminance_at(pixels, *point)) for point in points.values())

    def light(value):
        return value > 180

    def dark(value):
        return value < 90

    wait_until(lambda: every_window(light), what="both windows light at first")
    app.choose_menu("View", "Theme", "Dark", frame=reader)
    wait_until(lambda: every_window(dark), timeout=10, what="both windows dark")
    app.choose_menu("View", "Theme", "System", frame=reader)
    wait_until(lambda: every_window(light), timeout=10, what="both windows back to the desktop's light look")
    check(app.frame_titles() == ["About Ostrel MD", "Ostrel MD"], f"still two windows: {app.frame_titles()}")
