"""A document of many diagrams is exported to HTML: while its diagrams are drawn the export sheet
says how many of them are drawn, with a bar a screen reader names; Cancel closes the sheet and ends
the export's page at once, leaving no export behind; exported again, the sheet asks where to save
and says nothing was exported while the save panel is cancelled, leaving no file; exported once
more and saved, the page holds every diagram drawn."""

import glob
import os
import re
import sys

import pyatspi
from ostrel_e2e import (Journey, check, check_no_toolkit_names, find_all, press, role, save_through_panel, screenshot,
                        wait_for_reader_drawn, wait_until, web_processes, window_on_screen)

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "LibraryBrowser", "e2e"))
from library_support import open_from_list, start_with_folder  # noqa: E402

from export_support import cancel_save_panel, sheet_button, sheet_says, sheet_texts_starting  # noqa: E402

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
    bars = [node.name for node in find_all(sheet, lambda node: role(node) == "progress bar")]
    check(bars == ["Diagrams drawn"], f"the sheet's bar is named for what it counts: {bars}")
    check_no_toolkit_names(sheet, "the export sheet while it draws the diagrams")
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

    # Exported again, to the end: the sheet asks where to save, and while the save panel is
    # cancelled it says that nothing was exported, and nothing is.
    page = os.path.join(out, "flows.html")
    app.choose_menu("File", "Export As", "HTML\u2026", frame=window)
    sheet = app.wait_for_frame(SHEET)
    wait_until(lambda: window_on_screen(SHEET), what="the export sheet on the screen again")
    press(sheet_button(sheet, "Export"))
    wait_until(lambda: sheet_says(sheet, "Choose where to save flows.html."), timeout=300,
               what="the export to finish and the sheet to ask where to save it")
    check(not sheet_texts_starting(sheet, "Exported"),
          f"the sheet says nothing is exported before the save panel is answered: {sheet_texts_starting(sheet, 'Exported')}")
    cancel_save_panel(app)
    wait_until(lambda: sheet_says(sheet, "Nothing was exported: saving was cancelled."),
               what="the sheet to say that nothing was exported")
    screenshot(os.path.join(journey.artifacts, "filecommands-export-many-diagrams-save-cancelled.png"))
    check(not sheet_texts_starting(sheet, "Exported"), "the sheet does not say the file was exported")
    check(window_on_screen(SHEET), "the sheet stays for another try")
    export = sheet_button(sheet, "Export")
    check(export.getState().contains(pyatspi.STATE_SENSITIVE), "the sheet's Export can be pressed again")
    check(not os.listdir(out), f"a cancelled save writes no file: {os.listdir(out)}")
    check(export_folders(journey) == folders_before, "a cancelled save leaves no folder behind")

    # Exported once more and saved: every diagram is drawn in the page.
    press(export)
    wait_until(lambda: sheet_says(sheet, "Choose where to save flows.html."), timeout=300,
               what="the export to finish again")
    save_through_panel(app, page, os.path.join(journey.artifacts, "filecommands-export-many-diagrams-panel.png"))
    wait_until(lambda: os.path.exists(page), timeout=240, what="flows.html on disk")
    wait_until(lambda: not window_on_screen(SHEET), what="the export sheet to close")
    text = read_text(page)
    check(text.count("<svg") >= COUNT, f"the page holds every diagram drawn: {text.count('<svg')} of {COUNT}")
    check(app.is_running(), "the application keeps running")
