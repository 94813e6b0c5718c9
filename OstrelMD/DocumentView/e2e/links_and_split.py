"""A relative link in the reader to another document of the library opens that document in the
window; Back returns to the first and Forward goes to the linked one again. In Split, moving
through the source editor scrolls the reader with it, to the page's very end when the source is at its
end, and scrolling the reader scrolls the editor."""

import os
import time

from ostrel_e2e import Journey, again_until, check, click, do_action, extents, ink, pointer_to, screenshot, wait_until, xdotool

from pane_steps import (area_pixels, button, choose_mode, click_into, moved, open_from_list, reader_box, source_editor,
                        start_with_folder, text_of, tinted_points)

LONG = "# Long\n\nRead on: [the second page](second.md)\n\n" + "\n\n".join(
    f"## Part {number}\n\nParagraph {number}, long enough to fill a line of the reader." for number in range(1, 121)) + (
    # A last paragraph taller than the reader, then a list with the page's only other link: the
    # source's end shows its end, and the reader's top would stay inside the paragraph.
    "\n\n" + " ".join(f"Closing sentence {number} runs on and on." for number in range(1, 200))
    + "\n\n- one\n- [the far side](second.md)\n\n```\nlast code\n```\n")
SECOND = "# Second\n\nThe far side.\n"


def scroll_wheel(box, button_number, times):
    """Turns the mouse wheel over the middle of a screen area (button 4 up, 5 down)."""
    x, y, width, height = box
    xdotool(*pointer_to(x + width // 2, y + height // 2))
    for _ in range(times):
        xdotool("click", str(button_number))


def wheel_until(box, button_number, condition, what, again_after=5.0):
    """Turns the wheel over `box` until `condition` holds. A turn that reaches the page while it is
    still busy can go unseen on a loaded machine; as a person would, the wheel is turned again
    when nothing has moved for a while."""
    turned = [None]

    def done():
        if condition():
            return True
        if turned[0] is None or time.monotonic() - turned[0] > again_after:
            scroll_wheel(box, button_number, 40)
            turned[0] = time.monotonic()
        return False

    wait_until(done, timeout=60, what=what)


with Journey("pane-links-and-split") as journey:
    app, folder = start_with_folder(journey, "Pages", {"long.md": LONG, "second.md": SECOND})

    # The link is the only text in the accent colour: a click on it follows it.
    open_from_list(app, "long.md")
    page = reader_box(app)
    wait_until(lambda: ink(page) > 0, what="the reader to show long.md")
    def click_link():
        points = wait_until(lambda: tinted_points(page), what="the link on the screen")
        screenshot(os.path.join(journey.artifacts, "pane-links-and-split-link.png"))
        click(*sorted(points)[len(points) // 2])
    # A page still settling its first lines moves the link from under a click: a person clicks again.
    again_until(click_link, lambda: app.frame("second.md"), what="the link followed to second.md")
    do_action(button(app, "Back"), "click")
    app.wait_for_frame("long.md")
    do_action(button(app, "Forward"), "click")
    app.wait_for_frame("second.md")
    do_action(button(app, "Back"), "click")
    app.wait_for_frame("long.md")

    # Split: the reader follows the editor, then the editor follows the reader.
    choose_mode(app, "Split")
    editor = source_editor(app)
    wait_until(lambda: text_of(editor) == LONG, what="the editor to hold long.md")
    editor_box = extents(editor)
    half = reader_box(app, right_of=editor_box)
    wait_until(lambda: ink(half) > 0, what="the reader beside the editor to show long.md")
    top = area_pixels(half)
    click_into(editor)
    wait_until(lambda: moved(top, area_pixels(half)), what="the reader to follow the editor to the end")
    try:
        wait_until(lambda: tinted_points(half), what="the reader at the page's end, its last list's link shown")
    finally:
        screenshot(os.path.join(journey.artifacts, "pane-links-and-split-end.png"))

    shown = area_pixels(editor_box)
    wheel_until(half, 4, lambda: moved(shown, area_pixels(editor_box)), "the editor to follow the reader up")
    screenshot(os.path.join(journey.artifacts, "pane-links-and-split-up.png"))
    check(app.is_running(), "the application keeps running")
