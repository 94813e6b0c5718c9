"""Home and End in the reader reach the very top and the very end of a long document, one the page
lays out only near the view; Ctrl+Home and Ctrl+End do the same."""

import os

from ostrel_e2e import Journey, check, click, key, screenshot, wait_for_reader_drawn, wait_until

from pane_steps import reader_section

TITLE = "long.md"
LAST = 600
MARKDOWN = "# Long\n\n" + "".join(
    f"## Part {number}\n\n" + " ".join(f"Sentence {number}.{word} of the part." for word in range(1, 12)) + "\n\n"
    for number in range(1, LAST + 1))


def reaches(app, keys, end, what):
    key(keys)
    # At the end the outline marks the part at the view's top, one of the last few.
    wait_until(lambda: (reader_section(app) or 0) >= LAST - 8 if end else reader_section(app) is None, timeout=60,
               what=f"{what} to bring the reader to {'its last parts' if end else 'its top, above the first part'}")


with Journey("reader-ends") as journey:
    check(len(MARKDOWN) > 128 * 1024, "the document is long enough to be laid out near the view only")
    app = journey.start_app_ready()
    path = journey.file(TITLE, MARKDOWN)
    check(journey.run_program(path) == 0, "the file was handed to the running window")
    app.wait_for_frame(TITLE)
    x, y, width, height = wait_for_reader_drawn(app)
    click(x + width // 2, y + height // 2)
    reaches(app, "End", True, "End")
    screenshot(os.path.join(journey.artifacts, "reader-ends-end.png"))
    reaches(app, "Home", False, "Home")
    reaches(app, "ctrl+End", True, "Ctrl+End")
    reaches(app, "ctrl+Home", False, "Ctrl+Home")
    screenshot(os.path.join(journey.artifacts, "reader-ends-home.png"))
