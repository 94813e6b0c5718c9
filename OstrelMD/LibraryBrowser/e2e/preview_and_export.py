"""The document list's Quick Look shows the document in a preview window of its own; its Export >
HTML… opens the export sheet on the file as the list read it and writes the HTML file where the
save panel says."""

import os
import subprocess

from ostrel_e2e import Journey, check, click, do_action, extents, find_all, has_action, role, screen_pixels, screenshot, wait_until

from library_support import choose_from_context_menu, document, start_with_folder


def has_room(node):
    try:
        _, _, width, height = extents(node)
    except Exception:
        return False
    return width > 0 and height > 0


def press(node):
    if has_action(node, "click"):
        do_action(node, "click")
        return
    x, y, width, height = extents(node)
    click(x + width // 2, y + height // 2)


def key(name):
    subprocess.run(["xdotool", "key", name], check=True, stdin=subprocess.DEVNULL, capture_output=True, timeout=30)


def file_text(path):
    try:
        with open(path) as handle:
            return handle.read()
    except OSError:
        return ""


def ink(box):
    """Dark pixels in a screen area: the preview's page is drawn by a web view outside the
    accessibility tree."""
    x, y, width, height = box
    screen_width, _, rgb = screen_pixels()
    dark = 0
    for row in range(y, y + height, 3):
        for column in range(x, x + width, 3):
            offset = (row * screen_width + column) * 3
            if rgb[offset] + rgb[offset + 1] + rgb[offset + 2] < 300:
                dark += 1
    return dark


with Journey("library-preview-and-export") as journey:
    app, folder = start_with_folder(journey, "Field Notes", {"heron.md": "# Heron\n\nGrey, patient, by the water.\n"})
    document(app, "heron.md")

    choose_from_context_menu(app, "heron.md", "Quick Look")
    preview = app.wait_for_frame("heron.md")
    pages = wait_until(lambda: [node for node in find_all(preview, lambda node: node.name == "WebKitWebView") if has_room(node)],
                       what="the preview's page")
    wait_until(lambda: ink(extents(pages[0])) > 50, what="the preview to show the document")
    screenshot(os.path.join(journey.artifacts, "library-preview.png"))
    close = wait_until(lambda: next(iter(find_all(preview, lambda node: role(node) in ("push button", "button")
                                                  and node.name == "Close")), None), what="the preview's close button")
    do_action(close, "click")
    wait_until(lambda: "heron.md" not in app.frame_titles(), what="the preview window to close")

    target = os.path.join(journey.scratch, "heron-exported.html")
    choose_from_context_menu(app, "heron.md", "Export", "HTML\u2026")
    sheet = app.wait_for_frame("Export \u201cheron.md\u201d")
    export = wait_until(lambda: next(iter(find_all(sheet, lambda node: role(node) == "push button"
                                                   and node.name == "Export")), None), what="the Export button")
    do_action(export, "click")
    save = app.find(lambda node: role(node) in ("push button", "label") and node.name == "Save" and has_room(node),
                    "the save panel's Save button", timeout=60)
    name = app.find(lambda node: role(node) in ("text", "entry") and node.name == "Name:" and has_room(node),
                    "the save panel's name field")
    press(name)
    key("ctrl+a")
    subprocess.run(["xdotool", "type", "--delay", "15", target], check=True, stdin=subprocess.DEVNULL,
                   capture_output=True, timeout=60)
    press(save)
    wait_until(lambda: "Grey, patient, by the water." in file_text(target), timeout=60, what="the HTML file on disk")
    check("<html" in file_text(target).lower(), "the file is an HTML page")
    check(app.is_running(), "the application keeps running")
