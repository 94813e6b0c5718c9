"""At the desktop's accessibility text sizes the find bar stacks its query field above its match
status and buttons, the field as wide as the bar; at the normal size they share one row. The
application starts with the desktop's text size already large, and follows it back to normal."""

import os

from ostrel_e2e import Journey, check, has_room, role, screenshot, set_text_size, settled_extents, wait_until


def layout(app):
    """The find field's and the Done button's places on the screen, once they stay put."""
    field = app.find(lambda node: node.name == "Find in document" and role(node) == "text" and has_room(node),
                     "the find field")
    done = app.find(lambda node: role(node) == "push button" and node.name == "Done" and has_room(node),
                    "the find bar's Done button")
    return settled_extents(field, what="the find field"), settled_extents(done, what="the Done button")


def stacked(app):
    """The field on a row above the Done button, reaching as far right as the button does."""
    (fx, fy, fwidth, fheight), (dx, dy, dwidth, dheight) = layout(app)
    return dy >= fy + fheight and abs((fx + fwidth) - (dx + dwidth)) <= 24


def one_row(app):
    """The field and the Done button side by side, the field ending before the button."""
    (fx, fy, fwidth, fheight), (dx, dy, dwidth, dheight) = layout(app)
    return dy < fy + fheight and fy < dy + dheight and fx + fwidth < dx


with Journey("shell-find-bar-text-size") as journey:
    set_text_size(2.0)
    app = journey.start_app_ready()
    path = journey.file("notes.md", "# Notes\n\nA needle in the notes.\n")
    check(journey.run_program(path) == 0, "the file was handed to the running window")
    window = app.wait_for_frame("notes.md")

    app.choose_menu("Edit", "Find", "Find\u2026", frame=window)
    wait_until(lambda: stacked(app), what="the find bar stacked at the large text size")
    screenshot(os.path.join(journey.artifacts, "shell-find-bar-text-size-stacked.png"))

    set_text_size(1.0)
    wait_until(lambda: one_row(app), what="the find bar in one row at the normal text size")
    screenshot(os.path.join(journey.artifacts, "shell-find-bar-text-size-one-row.png"))
    check(app.is_running(), "the application keeps running")
