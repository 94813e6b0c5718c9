"""The theme setting switches every window between light and dark at once, the document's source
editor with them, in Edit and in Split, as the look changes."""

import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "DocumentView", "e2e"))

from ostrel_e2e import RICH_TEXT_EDITOR, Journey, check, extents, has_room, luminance_at, move_window, screen_pixels, wait_until  # noqa: E402

from pane_steps import choose_mode  # noqa: E402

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

    # The editors' backgrounds, below the document's few lines, take the look too: the source
    # editor in Split, the rich-text editor in Edit, each as the look changes under it.
    path = journey.file("theme.md", "# Theme\n\nA line.\n")
    check(journey.run_program(path) == 0, "the file was handed to the running window")
    app.wait_for_frame("theme.md")

    def background(name):
        def luminance():
            editor = app.find(lambda node: node.name == name and has_room(node, 100), f"the editor '{name}'")
            x, y, width, height = extents(editor)
            return luminance_at(screen_pixels(), x + 30, y + height - 30)
        return luminance

    source = background("Markdown source")
    rich = background(RICH_TEXT_EDITOR)
    choose_mode(app, "Split")
    wait_until(lambda: light(source()), what="the source editor light in the light look")
    app.choose_menu("View", "Theme", "Dark", frame=app.frame("theme.md"))
    wait_until(lambda: dark(source()), timeout=10, what="the source editor dark once the look is")
    choose_mode(app, "Edit")
    wait_until(lambda: dark(rich()), what="the rich-text editor dark in Edit")
    app.choose_menu("View", "Theme", "System", frame=app.frame("theme.md"))
    wait_until(lambda: light(rich()), timeout=10, what="the rich-text editor light again with the desktop")
    choose_mode(app, "Split")
    wait_until(lambda: light(source()), what="the source editor light again with the desktop")
    app.choose_menu("View", "Theme", "Dark", frame=app.frame("theme.md"))
    wait_until(lambda: dark(source()), timeout=10, what="the source editor dark as the look changes under it")
