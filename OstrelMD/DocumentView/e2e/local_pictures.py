"""The pictures beside a document (a PNG and an SVG in its folder) show in Read, in the rich-text
editor of Edit and in Split's reader half: every page reads them through the folder's grant. Beside
a document opened from a folder not granted, a banner asks for the folder; once it is granted the
pictures show, and the banner's text leaves the screen and the accessibility tree."""

import os

from ostrel_e2e import Journey, check, extents, find_all, has_room, press, role, screen_pixels, screenshot, wait_until
from screen_capture import plain_png

from pane_steps import WEB_VIEWS, choose_mode, on_screen, open_from_list, reader_box, source_editor, start_with_folder

TEXT = ("# Pictures\n\nA picture beside the document:\n\n![A red picture](pic.png)\n\n"
        "And a badge: ![A green badge](badge.svg)\n")
BANNER = "This document has local images."
BADGE = ('<svg xmlns="http://www.w3.org/2000/svg" width="160" height="60">'
         '<rect width="160" height="60" fill="#10c010"/></svg>\n')


def coloured(box, step=3):
    """How many sampled points of a screen area are the picture's red and the badge's green."""
    x, y, width, height = box
    screen_width, screen_height, rgb = screen_pixels()
    red = green = 0
    for row in range(max(y, 0), min(y + height, screen_height), step):
        for column in range(max(x, 0), min(x + width, screen_width), step):
            offset = (row * screen_width + column) * 3
            r, g, b = rgb[offset], rgb[offset + 1], rgb[offset + 2]
            if r > 180 and g < 60 and b < 60:
                red += 1
            elif g > 160 and r < 60 and b < 60:
                green += 1
    return red, green


def both_pictures(box):
    """Whether the area shows most of the 200 x 100 picture and of the 160 x 60 badge."""
    red, green = coloured(box)
    return red > 1500 and green > 700


def web_views(app):
    return [extents(node) for node in on_screen(app, WEB_VIEWS)]


def with_pictures(folder):
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, "pic.png"), "wb") as handle:
        handle.write(plain_png(200, 100, (0xd0, 0x10, 0x10)))
    with open(os.path.join(folder, "badge.svg"), "w") as handle:
        handle.write(BADGE)


with Journey("pane-local-pictures") as journey:
    with_pictures(os.path.join(journey.scratch, "Pictures"))
    app, _ = start_with_folder(journey, "Pictures", {"pictures.md": TEXT})
    open_from_list(app, "pictures.md")

    wait_until(lambda: any(both_pictures(box) for box in web_views(app)), timeout=60,
               what="the reader to show the picture and the badge")
    screenshot(os.path.join(journey.artifacts, "pane-local-pictures-read.png"))

    # Edit: the rich-text editor alone is on the screen, and it shows both.
    choose_mode(app, "Edit")
    try:
        wait_until(lambda: len(web_views(app)) == 1 and both_pictures(web_views(app)[0]), timeout=60,
                   what="the rich-text editor to show the picture and the badge")
    finally:
        screenshot(os.path.join(journey.artifacts, "pane-local-pictures-edit.png"))

    # Split: the reader half beside the source shows both.
    choose_mode(app, "Split")
    editor = source_editor(app)
    wait_until(lambda: both_pictures(reader_box(app, right_of=extents(editor))), timeout=60,
               what="Split's reader half to show the picture and the badge")
    screenshot(os.path.join(journey.artifacts, "pane-local-pictures-split.png"))
    check(app.is_running(), "the application keeps running")

    # A document opened from a folder the application was not given: the banner asks for it.
    elsewhere = os.path.join(journey.scratch, "Elsewhere")
    with_pictures(elsewhere)
    loose = os.path.join(elsewhere, "loose.md")
    with open(loose, "w") as handle:
        handle.write(TEXT)
    check(journey.run_program(loose) == 0, "loose.md was handed to the running window")
    app.wait_for_frame("loose.md")
    grant = app.find(lambda node: role(node) == "push button" and node.name == "Grant Folder Access" and has_room(node),
                     "the banner's Grant Folder Access button", timeout=60)
    app.find(lambda node: node.name == BANNER and has_room(node), "the banner's text")
    screenshot(os.path.join(journey.artifacts, "pane-local-pictures-banner.png"))
    press(grant)
    press(app.find(lambda node: role(node) in ("push button", "label") and node.name == "Grant Access",
                   "the folder panel's Grant Access button", timeout=60))
    wait_until(lambda: any(both_pictures(box) for box in web_views(app)), timeout=60,
               what="the pictures shown once their folder is granted")
    # Folded away, the banner is gone for screen readers too, not only from the screen.
    try:
        wait_until(lambda: not find_all(app.accessible(), lambda node: node.name == BANNER), timeout=20,
                   what="the banner's text to leave the accessibility tree")
    finally:
        screenshot(os.path.join(journey.artifacts, "pane-local-pictures-granted.png"))
    check(app.is_running(), "the application keeps running after the grant")
