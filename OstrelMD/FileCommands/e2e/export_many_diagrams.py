"""A document of many diagrams is exported to HTML: while its diagrams are drawn the export sheet
says how many of them are drawn; Cancel closes the sheet and ends the export's page at once,
leaving no export behind; exported again to the end, the page holds every diagram drawn."""

import glob
import os
import re
import sys

from ostrel_e2e import (Journey, check, find_all, press, role, save_through_panel, screenshot, wait_for_reader_drawn,
                        wait_until, web_processes, window_on_screen)

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "LibraryBrowser", "e2e"))
from library_support import open_from_list, start_with_folder  # noqa: E402

from export_support import sheet_button  # noqa: E402

COUNT = 300
MARKDOWN = "# Flows\n\n" + "".join(
    f"Step {n} of the flows.\n\n```mermaid\ngraph TD; A{n}[Start {n}] --> B{n}{{Check}}; B{n} --> C{n}[Done];\n```\n\n"
    for n in range(COUNT))
SHEET = "Export \u201cflows.md\u201d"
DRAWN = re.compile(r"^(\d+) of (\d+) diagrams drawn$")


def read_text(path):
    with open(path, encoding="utf-8") as handle:
        return handle.read()


def drawn_label(sheet):
    """The sheet's count of drawn diagrams, as (drawn, count), or None while it shows none."""
    for node in find_all(sheet, lambda node: role(node) == "label" and DRAWN.match(node.name or "")):
        match = DRAWN.match(node.name)
        return int(match.group(1)), int(match.group(2))
    return None


def export_folders(journey):
    runtime = os.environ.get("XDG_RUNTIME_DIR") or os.environ.get("TMPDIR") or "/tmp"
    return set(glob.glob(os.path.join(runtime, "Export-*")))


with Journey("filecommands-export-many-diagrams") as journey:
    app, folder = start_with_folder(journey, "Charts", {"flows.md": MARKDOWN})
    window = open_from_list(app, "flows.md")
    out = os.path.join(journey.scratch, "exported")
    os.makedirs(out, exist_ok=True)
    folders_before = export_folders(journey)

    # The count of drawn diagrams shows while the export draws them; Cancel ends it at once. The
    # reader's own process is there once it shows the document (the window's title comes first).
    wait_for_reader_drawn(app)
    before = web_processes(app.process.pid)
    app.choose_menu("File", "Export As", "HTML\u2026", frame=window)
    sheet = app.wait_for_frame(SHEET)
    wait_until(lambda: window_on_screen(SHEET), what="the export sheet on the screen")
    press(sheet_button(sheet, "Export"))
    progress = wait_until(lambda: drawn_label(sheet), timeout=120, what="the count of drawn diagrams on the sheet")
    check(progress[1] == COUNT and progress[0] < COUNT, f"the sheet counts the document's diagrams: {progress}")
    # The export's own page lays out in a window never shown; a screen reader that counted the
    # windows before one closed, asking for one past the end, is handed the newest window there is.
    app.ask_past_last_window(steady=False)
    exporting = web_processes(app.process.pid) - before
    check(len(exporting) >= 1, "the export draws in a page of its own")
    screenshot(os.path.join(journey.artifacts, "filecommands-export-many-diagrams-progress.png"))
    press(sheet_button(sheet, "Cancel"))
    wait_until(lambda: not window_on_screen(SHEET), what="the export sheet to close on Cancel")
    # Ended at once; a busy machine takes its time to take the process down.
    wait_until(lambda: not (web_processes(app.process.pid) & exporting), what="the export's page to end on Cancel")
    check(export_folders(journey) == folders_before, "a cancelled export leaves no folder behind")

    # Exported again, to the end: every diagram is drawn in the page.
    page = os.path.join(out, "flows.html")
    app.choose_menu("File", "Export As", "HTML\u2026", frame=window)
    sheet = app.wait_for_frame(SHEET)
    wait_until(lambda: window_on_screen(SHEET), what="the export sheet on the screen again")
    press(sheet_button(sheet, "Export"))
    wait_until(lambda: find_all(sheet, lambda node: role(node) == "label" and node.name == "Exported flows.html."),
               timeout=300, what="the export to finish")
    save_through_panel(app, page, os.path.join(journey.artifacts, "filecommands-export-many-diagrams-panel.png"))
    wait_until(lambda: os.path.exists(page), timeout=240, what="flows.html on disk")
    wait_until(lambda: not window_on_screen(SHEET), what="the export sheet to close")
    text = read_text(page)
    check(text.count("<svg") >= COUNT, f"the page holds every diagram drawn: {text.count('<svg')} of {COUNT}")
    check(app.is_running(), "the application keeps running")
