"""A relative link in the reader to another document of the library opens that document in the
window; Back returns to the first and Forward goes to the linked one again. In Split, moving
through the source editor scrolls the reader with it, to the page's very end when the source is at its
end, and scrolling the reader scrolls the editor. Shown again after another document, the source shows
the part the reader shows."""

import os

from ostrel_e2e import Journey, again_until, check, click, do_action, extents, ink, resize_window, screenshot, wait_until

from pane_steps import (area_pixels, button, choose_mode, click_into, moved, open_from_list, reader_box, reader_section,
                        sections_agree, select_recent, source_editor, start_with_folder, text_of, tinted_points,
                        wheel_until)

LONG = "# Long\n\nRead on: [the second page](second.md)\n\n" + "\n\n".join(
    f"## Part {number}\n\nParagraph {number}, long enough to fill a line of the reader." for number in range(1, 121)) + (
    # A last paragraph taller than the reader, then a list with the page's only other link: the
    # source's end shows its end, and the reader's top would stay inside the paragraph.
    "\n\n" + " ".join(f"Closing sentence {number} runs on and on." for number in range(1, 200))
    + "\n\n- one\n- [the far side](second.md)\n\n```\nlast code\n```\n")
SECOND = "# Second\n\nThe far side.\n"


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

    # Shown again in Split after another document, the source and the reader show the same part:
    # the place last read, in the middle of the document.
    resize_window("long.md", 1400, 900)
    wait_until(lambda: reader_section(app), what="the outline beside the document marking the part read")
    half = reader_box(app, right_of=extents(source_editor(app)))
    wheel_until(half, 4, lambda: (reader_section(app) or 200) <= 80, "the reader and the editor scrolled up to the middle",
                position=lambda: reader_section(app))
    wait_until(lambda: sections_agree(app), what="the source to follow the reader to the middle")
    select_recent(app, "second.md", lambda: app.frame("second.md"))
    wait_until(lambda: text_of(source_editor(app)) == SECOND, what="the editor to hold second.md")
    select_recent(app, "long.md", lambda: app.frame("long.md"))
    wait_until(lambda: text_of(source_editor(app)) == LONG, what="the editor to hold long.md again")
    try:
        wait_until(lambda: sections_agree(app) and sections_agree(app)[0] < 110, timeout=20,
                   what="long.md shown again with the source and the reader at one part")
    finally:
        screenshot(os.path.join(journey.artifacts, "pane-links-and-split-shown-again.png"))
    check(app.is_running(), "the application keeps running")
