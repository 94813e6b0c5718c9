"""A document shown in the pane follows its file: another program changes it, the reader shows the
new text with the changed section marked and the banner says how much changed; the file is deleted,
and the pane says it is missing and offers to find it, and the outline lists its headings no more."""

import os
import subprocess

from ostrel_e2e import Journey, check, ink, luminance_at, screen_pixels, screenshot, wait_until, settled_extents

from pane_steps import button, label, on_screen, open_from_list, reader_box, start_with_folder, tinted

HERON = "# Heron\n\nThe heron laid two eggs.\n\n## Reeds\n\nThe reeds bend in the wind.\n"
MISSING = "The file is no longer where it was."


def shows_missing(app):
    """Whether the missing page is what the pane shows. The toolkit reports every page of a stack
    as shown, so the screen is read: the page's Locate… button is grey, the short document's page
    white where the button would be."""
    buttons = on_screen(app, "Locate\u2026", least=1)
    if not buttons:
        return False
    x, y, width, height = settled_extents(buttons[0])
    pixels = screen_pixels()
    return luminance_at(pixels, x + 4, y + height // 2) < 245


with Journey("pane-live-updates") as journey:
    app, folder = start_with_folder(journey, "Birds", {"heron.md": HERON, "wren.md": "# Wren\n\nSmall and loud.\n"})
    path = os.path.join(folder, "heron.md")
    open_from_list(app, "heron.md")
    page = reader_box(app)
    wait_until(lambda: ink(page) > 0, what="the reader to show the document")
    unmarked = tinted(page)
    heading = "Reeds, heading level 2"
    wait_until(lambda: on_screen(app, heading, least=5), what="the outline to list the document's headings")

    # Another program rewrites the file (sed writes a new file in its place).
    subprocess.run(["sed", "-i", "s/two eggs/three eggs/", path], check=True, stdin=subprocess.DEVNULL, timeout=30)
    label(app, "Updated. 1 section changed.")
    wait_until(lambda: tinted(page) > unmarked + 10, what=f"the changed section to be marked ({unmarked} tinted before)")
    button(app, "Clear")
    check(not shows_missing(app), "the document is still shown")
    screenshot(os.path.join(journey.artifacts, "pane-live-updates-marked.png"))

    # The file is deleted: the pane says so and offers to look for it.
    subprocess.run(["rm", path], check=True, stdin=subprocess.DEVNULL, timeout=30)
    wait_until(lambda: shows_missing(app), timeout=60, what="the pane to say the file is missing")
    label(app, MISSING)
    button(app, "Remove from Library")
    wait_until(lambda: not on_screen(app, heading, least=5), what="the outline to drop the missing document's headings")
    screenshot(os.path.join(journey.artifacts, "pane-live-updates-missing.png"))
    check(app.is_running(), "the application keeps running")
