"""A menu-bar title is plain again once its menu closes, though the pointer still rests on it, and
the keyboard is back where it was: the document's editor. A title the pointer then moves onto is
highlighted as before."""

import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "DocumentView", "e2e"))

from ostrel_e2e import (Journey, check, extents, find_first, fresh_states, luminance_at, pointer_to,  # noqa: E402
                        role, screen_pixels, screenshot, type_text, wait_until, xdotool)
import pyatspi  # noqa: E402

from pane_steps import choose_mode, click_into, source_editor, text_of  # noqa: E402

TITLE = "notes.md"


def focused(node):
    return fresh_states(node).contains(pyatspi.STATE_FOCUSED)


with Journey("shell-menu-bar-release") as journey:
    app = journey.start_app_ready()
    path = journey.file(TITLE, "# Notes\n\nThe heron waits.\n")
    check(journey.run_program(path) == 0, "the file was handed to the running window")
    frame = app.wait_for_frame(TITLE)
    choose_mode(app, "Split")
    editor = source_editor(app)
    click_into(editor)
    type_text("Heron")
    wait_until(lambda: "Heron" in text_of(editor), what="the typing in the editor")
    x, y, width, height = extents(editor)

    bar = wait_until(lambda: find_first(frame, lambda node: role(node) == "menu bar"), what="the menu bar")
    view = wait_until(lambda: find_first(bar, lambda node: role(node) == "menu item" and node.name == "View"),
                      what="the View menu's title")
    help_title = find_first(bar, lambda node: role(node) == "menu item" and node.name == "Help")
    bar_x, bar_y, bar_width, bar_height = extents(bar)
    title_x, title_y, title_width, title_height = extents(view)

    def plain(title_box):
        """Whether a title is drawn as the bar around it: its edge, left of its label, is the bar's
        own shade where no title is."""
        pixels = screen_pixels()
        ground = luminance_at(pixels, bar_x + bar_width - 8, bar_y + bar_height // 2)
        return abs(luminance_at(pixels, title_box[0] + 2, title_box[1] + title_box[3] // 2) - ground) < 4

    # Chosen without the pointer leaving the title: a screen reader's choice, or the keyboard's.
    app.choose_menu("View", "Larger", frame=frame)
    wait_until(lambda: plain(extents(view)), what="the View title to be plain again")
    wait_until(lambda: not focused(view), what="the View title to give up the keyboard")
    type_text(" stays")
    wait_until(lambda: "Heron stays" in text_of(editor), what="what is typed next in the editor")
    screenshot(os.path.join(journey.artifacts, "shell-menu-bar-release.png"))

    # The pointer moving onto another title highlights it, and the keyboard stays in the editor.
    help_box = extents(help_title)
    xdotool(*pointer_to(help_box[0] + help_box[2] // 2, help_box[1] + help_box[3] // 2))
    wait_until(lambda: not plain(help_box), what="the Help title highlighted under the pointer")
    type_text(" still")
    wait_until(lambda: "Heron stays still" in text_of(editor), what="the typing in the editor while the pointer is on a title")
    xdotool(*pointer_to(x + width // 2, y + height // 2))
    wait_until(lambda: plain(help_box), what="the Help title plain once the pointer has gone")
    check(app.is_running(), "the application keeps running")
