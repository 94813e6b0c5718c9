"""A document opens in the reader at the page's very top, its margin above the title: read for the
first time, and opened again after it was read back up to its start (its reading position is its
first line), where the reader had gone to the first block and left the title flush under the
window's top."""

import os

from ostrel_e2e import Journey, check, do_action, screen_pixels, screenshot, wait_for_reader_drawn

from pane_steps import WRAPPED, button, open_from_list, reader_section, settled, start_with_folder, wheel_until

# The page's top margin above the title is some 80 px; a page gone to the title's own top leaves
# the title's ink a dozen px below the reader's edge.
TOP_MARGIN_LEAST = 40

OTHER = "# Other\n\n" + "\n\n".join(f"Paragraph {number} of the other document." for number in range(1, 40)) + "\n"


def first_ink_row(box):
    """How far below the reader's top edge its first dark pixel lies (the title's ink); None on a
    blank reader. The scroll bar at the right is left out."""
    x, y, width, height = box
    screen_width, _, rgb = screen_pixels()
    for row in range(y, y + height):
        for column in range(x + 10, x + width - 30, 2):
            offset = (row * screen_width + column) * 3
            if rgb[offset] + rgb[offset + 1] + rgb[offset + 2] < 200:
                return row - y
    return None


def title_row(app, what):
    box = wait_for_reader_drawn(app)
    return box, settled(lambda: first_ink_row(box), what)


with Journey("reader-at-top") as journey:
    app, _ = start_with_folder(journey, "Places", {"wrapped.md": WRAPPED, "other.md": OTHER})

    # Never opened before: no reading position.
    open_from_list(app, "wrapped.md")
    box, first = title_row(app, "the reader to settle on wrapped.md")
    screenshot(os.path.join(journey.artifacts, "reader-at-top-first-open.png"))
    check(first >= TOP_MARGIN_LEAST, f"wrapped.md opens with the page's top margin above its title (ink at {first} px)")

    # Read down, then back up to its start: the place read is its first line.
    wheel_until(box, 5, lambda: (reader_section(app) or 0) >= 3, "the reader to show a part further down")
    wheel_until(box, 4, lambda: reader_section(app) is None and first_ink_row(box) == first,
                "the reader to be back at the start")
    # Resting there a while, the reader tells the place read.
    settled(lambda: first_ink_row(box), "the reader to rest at its start")

    do_action(button(app, "Back"), "click")
    open_from_list(app, "other.md")
    title_row(app, "the reader to settle on other.md")
    do_action(button(app, "Back"), "click")
    open_from_list(app, "wrapped.md")
    _, again = title_row(app, "the reader to settle on wrapped.md again")
    screenshot(os.path.join(journey.artifacts, "reader-at-top-again.png"))
    check(again >= TOP_MARGIN_LEAST, f"wrapped.md opens again at the page's very top (ink at {again} px)")
    check(again == first, f"at the same place as the first time ({again} px, {first} px then)")
